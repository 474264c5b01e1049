#pragma once

namespace tabrimo
{
// How a read or a write ended: whoever waits tells a stop on request from a failure by this,
// never by the words that describe it.
enum class Ending
{
    Done,
    Cancelled,
    Failed,
};
} // namespace tabrimo
