// A libFuzzer target for the OLE2 container reader alone: the input is opened as a container held
// in memory and every stream it lists is read whole.

#include <cstdint>
#include <vector>

#include "formats/cfb/compoundfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const tabrimo::CompoundFile file(std::vector<std::uint8_t>(data, data + size));
    if (!file.ok())
        return 0;
    std::vector<std::uint8_t> bytes;
    std::string why;
    for (const tabrimo::CompoundFile::Entry &e : file.entries()) {
        (void)file.find(e.path);
        if (!e.storage) {
            (void)file.read(e, 16u << 20, bytes, why);
            (void)file.readPrefix(e, 12, bytes, why);
        }
    }
    return 0;
}
