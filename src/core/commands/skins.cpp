/*
 * Draws a skin number from 1 to kSkinCount, reseeding the generator from the clock each call.
 */
#include "commands/skins.h"

#include <chrono>

namespace tabrimo
{
int chooseSkin(std::mt19937 &random)
{
    random.seed(static_cast<std::mt19937::result_type>(std::chrono::system_clock::now().time_since_epoch().count()));
    return std::uniform_int_distribution<int>(1, kSkinCount)(random);
}
} // namespace tabrimo
