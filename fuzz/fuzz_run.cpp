// A libFuzzer target for the run: the input's bytes seed a generated case (tables, request,
// options), the engine runs it, and the reference model of the run must agree with every cell,
// colour, count, status text and message. A disagreement aborts with both sides described.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "commands/run.h"
#include "engine/runcases.h"

using namespace tabrimo;
using namespace tabrimo::testing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::uint32_t> words(data, data + size);
    std::seed_seq seed(words.begin(), words.end());
    Generator generator(seed);
    const Case c = generator.next();
    Workspace ws;
    load(ws, c);
    ws.includeAdditionsBox.checked = c.request.includeAdditions;
    const model::Outcome expected = model::runModel(ws, c.request);
    HeadlessUi ui;
    compareExtractClicked(ws, ui, c.request);
    const std::string d = difference(ws, ui, expected);
    if (!d.empty()) {
        std::fprintf(stderr, "%s%s", c.describe().c_str(), d.c_str());
        std::abort();
    }
    return 0;
}
