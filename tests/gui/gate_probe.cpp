// Built by the tests twice: as it stands it must compile (a change made through the gate); with
// TABRIMO_BYPASS_GATE it must not (the same change written straight into the window's
// workspace, as a window file that forgot the gate would write it).
#include "mainwindow.h"

namespace tabrimo
{
void changeTheStatusLine(MainWindow &window)
{
#ifdef TABRIMO_BYPASS_GATE
    window.workspace().statusLine.text = "改过";
#else
    window.gate().run(Access::Changes, [](Workspace &ws) { ws.statusLine.text = "改过"; });
#endif
}
} // namespace tabrimo
