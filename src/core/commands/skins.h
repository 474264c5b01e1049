#pragma once

#include <random>

namespace tabrimo
{
inline constexpr int kSkinCount = 33;
inline constexpr int kStartSkin = 13;

// "换肤": a skin drawn uniformly from 1 to 33 (the current one may come again), the generator
// reseeded from the clock first.
int chooseSkin(std::mt19937 &random);
} // namespace tabrimo
