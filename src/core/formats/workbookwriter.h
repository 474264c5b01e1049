#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "formats/ending.h"
#include "text/text.h"

namespace tabrimo
{
// A cell's own colours, where it has any (the red of a value that found nothing, a highlight
// run's text and background); most cells have none.
struct CellColours
{
    std::optional<Rgb> text;
    std::optional<Rgb> back;
};

// One sheet to write: a block of cell texts, read through `cell`, the colour of its text, and
// the colours of cells that have their own.
struct SheetData
{
    std::string name;
    int rows = 0;
    int columns = 0;
    // Called for rows of a big sheet on two threads at once: it must only read.
    std::function<std::string_view(int row, int col)> cell;
    Rgb fontColour = colours::black;
    // Empty, or a cell's own colours; like `cell`, it must only read.
    std::function<CellColours(int row, int col)> colours;
};

// The looks the cells of a workbook take: a text colour and perhaps a background. The sheets'
// own text colours come first (one look each, no background), then every other look some cell
// has, up to `limit` looks; a cell whose look does not fit takes the nearest one there is.
class CellLooks
{
public:
    struct Look
    {
        Rgb text = colours::black;
        std::optional<Rgb> back;
    };

    CellLooks(const std::vector<SheetData> &sheets, std::size_t limit);

    const std::vector<Look> &looks() const { return m_looks; }
    // How many cells take each look (the sheets' own looks count the cells without colours).
    const std::vector<std::size_t> &uses() const { return m_uses; }
    int ofSheet(std::size_t sheet) const { return m_sheetLook[sheet]; }
    // The look of a cell; only reads, so the rows of a sheet may be written on several threads.
    int of(std::size_t sheet, int row, int col) const;
    // Whether an empty cell is written anyway: its background shows.
    bool showsEmpty(int look) const { return m_looks[static_cast<std::size_t>(look)].back.has_value(); }

private:
    const std::vector<SheetData> &m_sheets;
    std::vector<Look> m_looks;
    std::vector<std::size_t> m_uses;
    std::vector<int> m_sheetLook;
    std::unordered_map<std::uint64_t, int> m_lookOf; // by colours, for every look a cell has
};

// The distance between two colours as the eye sees it, roughly (weighted RGB).
int colourDistance(Rgb a, Rgb b);

// Names the office applications accept: at most 31 characters, none of []:*?/\, no apostrophe
// at either end, not empty, unique without regard to case.
std::vector<std::string> validSheetNames(const std::vector<std::string> &names);
// The sheets' own names made so.
std::vector<std::string> validSheetNames(const std::vector<SheetData> &sheets);
// The rows of all sheets, what a writer's progress counts against.
std::size_t totalRows(const std::vector<SheetData> &sheets);

// Column widths in character units, fitted to the longest text of each column.
std::vector<double> fittedColumnWidths(const SheetData &sheet);

// Told now and then how far writing has come (0 to 1); false stops it (WriteResult::stopped()).
using WriteProgress = std::function<bool(double)>;

// How a write ended, and why it failed.
struct WriteResult
{
    Ending ending = Ending::Done;
    std::string error; // why it failed

    WriteResult() = default;
    // A failure for a reason in words; an empty reason is success.
    WriteResult(std::string why)
        : ending(why.empty() ? Ending::Done : Ending::Failed)
        , error(std::move(why))
    {
    }
    WriteResult(const char *why)
        : WriteResult(std::string(why))
    {
    }
    static WriteResult stopped()
    {
        WriteResult r;
        r.ending = Ending::Cancelled;
        return r;
    }
    bool ok() const { return ending == Ending::Done; }
    bool cancelled() const { return ending == Ending::Cancelled; }
};

// Writes the sheets as a workbook of text cells (number format "@"); they write `path`
// directly (the caller makes the save atomic).
WriteResult writeXlsxWorkbook(
    const std::string &path, const std::vector<SheetData> &sheets, const WriteProgress &progress = {});
WriteResult writeXlsWorkbook(
    const std::string &path, const std::vector<SheetData> &sheets, const WriteProgress &progress = {});

// The limits of the .xls format.
inline constexpr int kXlsMaxRows = 65536;
inline constexpr int kXlsMaxColumns = 256;
} // namespace tabrimo
