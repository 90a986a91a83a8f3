// Horizontal upsampling filters for 8-bit rows: every source sample i writes
// `factor` output samples from position factor x i on.
#pragma once

typedef void (*UpsampleFilter)(const unsigned char* const* src, unsigned char** dst, int width, int rows);

void upsampleCopy(const unsigned char* const* src, unsigned char** dst, int width, int rows);
void upsampleLinearX2(const unsigned char* const* src, unsigned char** dst, int width, int rows);
void upsampleCubicX2(const unsigned char* const* src, unsigned char** dst, int width, int rows);
void upsample6TapX2(const unsigned char* const* src, unsigned char** dst, int width, int rows);
void upsampleLinearX4(const unsigned char* const* src, unsigned char** dst, int width, int rows);
void upsampleCubicX4(const unsigned char* const* src, unsigned char** dst, int width, int rows);
void upsample6TapX4(const unsigned char* const* src, unsigned char** dst, int width, int rows);

// One row of width samples widened to 2 x width with the six-tap half-sample filter.
void upsampleRow6TapX2(const unsigned char* src, unsigned char* dst, int width);
// One row of width samples narrowed to width / 2 with the (1, 2, 1) / 4 filter.
void downsampleHorizontalBy2(const unsigned char* src, unsigned char* dst, int width);

// Returns the filter for (type, factor), or null for an unsupported pair.
UpsampleFilter selectUpsampleFilter(unsigned int type, unsigned int factor);
