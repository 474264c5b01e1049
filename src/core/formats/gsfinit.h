#pragma once

#include <gsf/gsf-utils.h>

namespace tabrimo
{
// libgsf, set up once for the whole program by whoever needs it first. A damaged container is
// reported to the person in words of the reader's own; the library's warnings on stderr add
// nothing, so they are silenced.
inline void initialiseGsf()
{
    static const bool done = [] {
        gsf_init();
        g_log_set_handler(
            "libgsf", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_CRITICAL),
            [](const gchar *, GLogLevelFlags, const gchar *, gpointer) {}, nullptr);
        return true;
    }();
    (void)done;
}
} // namespace tabrimo
