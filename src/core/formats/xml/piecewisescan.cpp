#include "formats/xml/piecewisescan.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "formats/sheet.h"

namespace tabrimo
{
namespace
{
constexpr std::size_t kPiecesInFlight = 8;

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
        || c == '.';
}

// The end of the first "</record>" (or "</prefix:record>") in `text` whose name starts at `from` or
// later and whose tag starts at `floor` or later; npos if there is none.
std::size_t nextRecordEnd(std::string_view text, std::size_t from, std::size_t floor, const std::string &closing)
{
    while (true) {
        const std::size_t found = text.find(closing, from);
        if (found == std::string_view::npos)
            return found;
        std::size_t k = found;
        if (k > floor && text[k - 1] == ':') {
            --k;
            while (k > floor && isNameChar(text[k - 1]))
                --k;
        }
        if (k >= floor + 2 && text[k - 1] == '/' && text[k - 2] == '<')
            return found + closing.size();
        from = found + 1;
    }
}

struct Piece
{
    std::string bytes;
    bool forWorkers = false; // false: the first and the last piece, scanned in order anyway
    bool scanned = false;
    std::unique_ptr<ScannedPiece> result;
};

// What the producer, the workers and the reader in order share, under one mutex.
struct PieceQueue
{
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::size_t, Piece> pieces; // made and not taken yet, by number
    std::deque<std::size_t> toScan;
    std::size_t made = 0, taken = 0;
    bool producerDone = false, stop = false;
    std::string producerError;
    // Buffers of pieces taken in, for the producer to fill again: fresh memory for every piece
    // would cost a page fault every few kilobytes of the part.
    std::vector<std::string> spare;

    void reuse(std::string bytes)
    {
        bytes.clear();
        std::lock_guard lock(mutex);
        if (spare.size() < kPiecesInFlight)
            spare.push_back(std::move(bytes));
    }

    std::string sparePiece()
    {
        std::lock_guard lock(mutex);
        if (spare.empty())
            return std::string();
        std::string bytes = std::move(spare.back());
        spare.pop_back();
        return bytes;
    }

    // Queues the next piece once fewer than kPiecesInFlight wait; false when told to stop.
    bool submit(std::string bytes, bool last)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stop || made - taken < kPiecesInFlight; });
        if (stop)
            return false;
        Piece &p = pieces[made];
        p.bytes = std::move(bytes);
        p.forWorkers = made > 0 && !last;
        p.scanned = !p.forWorkers;
        if (p.forWorkers)
            toScan.push_back(made);
        ++made;
        changed.notify_all();
        return true;
    }

    // Waits for piece `next` to be scanned and takes it; false when the producer made no more.
    bool takeInOrder(std::size_t next, Piece &piece)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] {
            const auto p = pieces.find(next);
            return (p != pieces.end() && p->second.scanned) || (producerDone && next == made);
        });
        const auto p = pieces.find(next);
        if (p == pieces.end())
            return false;
        piece = std::move(p->second);
        pieces.erase(p);
        ++taken;
        changed.notify_all();
        return true;
    }
};

// The producer: reads the part and cuts it into pieces after a record's end.
void producePieces(PieceQueue &q, const ZipArchive &zip, const std::string &part, std::size_t limit,
    const PiecewiseScan &how, const std::string &closing)
{
    std::string current;
    // Nothing thrown may leave the thread (that would end the program): it becomes the error.
    std::string error;
    try {
        error = zip.read(part, limit, [&](const char *data, std::size_t size) {
            current.append(data, size);
            std::size_t start = 0;
            while (current.size() - start >= how.pieceBytes) {
                const std::size_t from = start + how.pieceBytes - std::min(how.pieceBytes, closing.size());
                const std::size_t cut = nextRecordEnd(current, from, start, closing);
                if (cut == std::string_view::npos)
                    break; // the record goes on in the next bytes
                if (current.size() - cut < how.pieceBytes) {
                    // The last piece in these bytes: it takes the buffer along, and only the
                    // start of the next record is copied.
                    std::string next = q.sparePiece();
                    next.reserve(how.pieceBytes + (2u << 20));
                    next.assign(current, cut, std::string::npos);
                    current.resize(cut);
                    current.erase(0, start);
                    const bool goOn = q.submit(std::move(current), false);
                    current = std::move(next);
                    return goOn;
                }
                if (!q.submit(current.substr(start, cut - start), false))
                    return false;
                start = cut;
            }
            current.erase(0, start);
            return true;
        });
    } catch (const std::bad_alloc &) {
        error = kReadOutOfMemory;
    } catch (...) {
        error = kReadFailed;
    }
    // What came before a failure is scanned too, so a damaged file says what it would have
    // said read in one go.
    q.submit(std::move(current), true);
    std::lock_guard lock(q.mutex);
    q.producerError = std::move(error);
    q.producerDone = true;
    q.changed.notify_all();
}

// Worker `w`: scans the pieces queued for workers until told to stop.
void scanQueuedPieces(PieceQueue &q, const PiecewiseScan &how, unsigned w)
{
    while (true) {
        std::size_t number;
        std::string_view bytes;
        {
            std::unique_lock lock(q.mutex);
            q.changed.wait(lock, [&] { return q.stop || !q.toScan.empty(); });
            if (q.stop)
                return;
            number = q.toScan.front();
            q.toScan.pop_front();
            bytes = q.pieces[number].bytes; // the piece stays put until it is scanned
        }
        std::unique_ptr<ScannedPiece> result;
        try {
            result = how.scanPiece(bytes, w);
        } catch (const std::bad_alloc &) {
            result = nullptr; // scanned in order, where running out of memory is reported
        }
        std::lock_guard lock(q.mutex);
        Piece &p = q.pieces[number];
        p.result = std::move(result);
        p.scanned = true;
        q.changed.notify_all();
    }
}
} // namespace

std::string scanPiecewise(
    const ZipArchive &zip, const std::string &part, std::size_t limit, const PiecewiseScan &how, bool &cancelled)
{
    cancelled = false;
    const std::string closing = how.record + ">";
    PieceQueue q;
    std::thread producer;
    std::vector<std::thread> workers;
    // However this ends (running out of memory while taking a piece in included), the threads
    // stop and are waited for before the state they share goes.
    struct Stopper
    {
        std::function<void()> stopAll;
        ~Stopper() { stopAll(); }
    } stopper{[&] {
        {
            std::lock_guard lock(q.mutex);
            q.stop = true;
            q.changed.notify_all();
        }
        if (producer.joinable())
            producer.join();
        for (std::thread &w : workers)
            if (w.joinable())
                w.join();
    }};

    producer = std::thread([&] { producePieces(q, zip, part, limit, how, closing); });
    const unsigned workerCount = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxPieceWorkers);
    for (unsigned w = 0; w < workerCount; ++w)
        workers.emplace_back([&, w] { scanQueuedPieces(q, how, w); });

    std::string error;
    bool inOrderOnly = false;
    std::size_t bytesDone = 0;
    for (std::size_t next = 0;; ++next) {
        Piece piece;
        if (!q.takeInOrder(next, piece))
            break;
        if (!inOrderOnly && piece.result) {
            error = how.take(*piece.result);
        } else {
            // A piece a worker could not take may have been cut inside something that began
            // in it: from here on everything goes in order.
            if (piece.forWorkers)
                inOrderOnly = true;
            if (!how.serial->feed(piece.bytes.data(), piece.bytes.size()))
                error = how.serial->error();
            else if (how.serial->holdsUnfinished())
                inOrderOnly = true;
        }
        bytesDone += piece.bytes.size();
        q.reuse(std::move(piece.bytes));
        if (error.empty() && how.progress && !how.progress(bytesDone))
            cancelled = true;
        if (!error.empty() || cancelled)
            break;
    }
    stopper.stopAll();
    if (cancelled || !error.empty())
        return error;
    if (!q.producerError.empty())
        return q.producerError;
    if (!how.serial->finish())
        return how.serial->error();
    return {};
}
} // namespace tabrimo
