#pragma once

/// A pixel position: column `x`, row `y`.
struct Point {
    int x = 0;
    int y = 0;
};
