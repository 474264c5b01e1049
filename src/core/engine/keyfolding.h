#pragma once

#include <string>
#include <string_view>

#include "model/matchoptions.h"

namespace tabrimo
{
// The text a run compares once the folding match options (kMatchOptions) have rewritten it;
// fold() says what each of them does, in the order it is done. Texts come in with their spaces
// already stripped (the run's own rule). Each text is folded once per run, never per comparison.
class KeyFolder
{
public:
    // The options are read as the folder folds: they must outlive it (a run's request does).
    explicit KeyFolder(const MatchOptions &options);

    bool active() const { return m_active; }

    // The folded text: a view of `text` itself when nothing changes, else of `buffer`.
    std::string_view fold(std::string_view text, std::string &buffer) const;
    std::string folded(std::string_view text) const
    {
        std::string buffer;
        const std::string_view f = fold(text, buffer);
        return f.data() == buffer.data() ? buffer : std::string(f);
    }

private:
    const MatchOptions &m_options;
    bool m_active;
};

// A decimal number as 数字按数值比较 reads it: an optional sign, digits (with thousands
// separators only in whole groups of three: 1,234,567), an optional decimal part, and an optional
// trailing % (5% reads as 0.05, as a spreadsheet reads it). No exponent and nothing else. Its
// canonical form has no leading or trailing zeros, no separators and no sign for zero:
// "00123", "+123.0" and "12,300%" all become "123". Nothing when the text is not such a number.
bool canonicalNumber(std::string_view text, std::string &out);
} // namespace tabrimo
