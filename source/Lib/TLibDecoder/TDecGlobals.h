// Decoder state shared by every layer's decoder and read by the application.
#pragma once

// Set when a decoded picture's hash differs from the one signalled in its
// decoded picture hash SEI message; the program then ends with status 1.
extern bool g_pictureHashMismatch;

// POC of the previous TemporalId-0 reference picture, one value for all layers: the
// base of the POC MSB derivation of slice headers (H.265 8.3.1).
extern int g_prevTid0Poc;

// Takes a picture as the previous TemporalId-0 picture of H.265 8.3.1 when it is one: a
// TemporalId-0 picture that is not a RASL, RADL or sub-layer non-reference picture.
void updatePrevTid0Poc(int poc, int nalUnitType, int tLayer);
