#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "formats/xml/xmlscanner.h"
#include "formats/zip/zipxml.h"

namespace tabrimo
{
// What a worker made of one piece; the reader's own kind of it.
class ScannedPiece
{
public:
    virtual ~ScannedPiece() = default;
};

inline constexpr unsigned kMaxPieceWorkers = 4;

// How to read a part that is mostly a long run of like records (the rows of a sheet, the strings
// of the shared-string table) on every core: the inflated part is cut after the end tags of its
// records, the pieces between scanned at once on worker threads, and their results taken in
// order on the calling thread. The first piece, the last and any piece a worker cannot take as
// whole records go to `serial` in order instead, and once a piece has gone that way everything
// after it does too; so the result is the same as scanning the whole part with `serial`.
struct PiecewiseScan
{
    // The record's local name ("row", "si").
    std::string record;
    // How big a piece is, at least (it ends at the first cut after this many bytes): big enough
    // that handing it between threads costs nothing beside its scan, small enough that the few
    // in flight hold little memory.
    std::size_t pieceBytes = 4u << 20;
    // The part's own scanner, with the handler that owns the result.
    XmlScanner *serial = nullptr;
    // On worker thread `worker` (below kMaxPieceWorkers; one piece at a time each, so what a
    // worker keeps between its pieces needs no lock): scans a piece of whole records with a
    // scanner and handler of its own; null when it cannot, and the piece then goes to `serial`.
    std::function<std::unique_ptr<ScannedPiece>(std::string_view piece, unsigned worker)> scanPiece;
    // On the calling thread, in order: takes a piece's result in; a failure (which stops the
    // read) or empty.
    std::function<std::string(ScannedPiece &piece)> take;
    // On the calling thread: the part's bytes taken in so far; false cancels the read.
    std::function<bool(std::size_t bytesDone)> progress;
};

// Reads `part` of `zip` as `how` says. Empty on success; else why not (the scanner's failure
// first, then the archive's). `cancelled` is set when `progress` stopped it.
std::string scanPiecewise(
    const ZipArchive &zip, const std::string &part, std::size_t limit, const PiecewiseScan &how, bool &cancelled);
} // namespace tabrimo
