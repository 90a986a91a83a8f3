// Removal of the thin bands of foreground colour that warping leaves at the
// background side of disoccluded areas.
#pragma once

class CBoundaryNoiseRemoval {
public:
  CBoundaryNoiseRemoval() = default;
  static bool isBuilt() { return false; }
};
