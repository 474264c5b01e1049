// A libFuzzer target for number formats: format codes come from the files people open, so any
// code with any value must give a text, valid UTF-8 when the code is, without crashing, hanging
// or undefined behaviour.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/numberformat/numberformat.h"
#include "text/encoding.h"

using namespace tabrimo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 9)
        return 0;
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    const bool date1904 = data[8] & 1;
    const std::string code(reinterpret_cast<const char *>(data + 9), size - 9);
    const std::string shown = formatCellNumber(value, code, date1904);
    const std::string text = formatCellText("text", code);
    if (isValidUtf8(code) && (!isValidUtf8(shown) || !isValidUtf8(text)))
        std::abort(); // a format never breaks UTF-8 it was given whole
    return 0;
}
