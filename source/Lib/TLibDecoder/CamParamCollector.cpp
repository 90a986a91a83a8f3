/*
 * Gathers scale and offset for pairs of views and prints them as table rows. init fills the pairs
 * whose values come from the VPS, and collectFromSlice fills the others from texture slices. The
 * marks in m_receivedIdc tie the steps together: they decide whether a value is stored or
 * compared, and which rows printForPoc writes. A POC is printed when the first texture slice of a
 * different POC arrives, so the last one needs a printForPoc call from outside, made before
 * uninit.
 */
#include "TLibDecoder/CamParamCollector.h"

#include <algorithm>
#include <climits>

#include "TLibCommon/TComSlice.h"
#include "TLibCommon/TComVPS.h"

void CamParamCollector::init(std::FILE* logFile, const TComVPS* vps) {
  ALWAYS_ASSERT(!isInitialized());
  ALWAYS_ASSERT(vps != nullptr);
  m_logFile = logFile;
  m_isInitialized = true;
  m_cpInSliceHeader = false;
  m_maxViewIndex = -1;
  m_lastPoc = -1;
  m_firstPoc = -2;
  m_cpPrecision = vps->getCpPrecision();

  for (int i = 0; i <= vps->getMaxLayersMinus1(); i++) {
    const int v = vps->getScalabilityId(i, VIEW_ORDER_INDEX);
    ALWAYS_ASSERT_MSG(v >= 0 && v < MAX_NUM_LAYERS, "view order index %d out of range", v);
    // One view with parameters in its slice headers is enough to switch the whole table to rows
    // per POC.
    m_cpInSliceHeader = m_cpInSliceHeader || vps->getCpInSliceSegmentHeaderFlag(v);
    m_maxViewIndex = std::max(m_maxViewIndex, v);
  }
  for (int v = 0; v <= m_maxViewIndex; v++) {
    m_cpPresentFlag[v] = vps->getCpPresentFlag(v);
    m_cpInSliceSegmentHeaderFlag[v] = vps->getCpInSliceSegmentHeaderFlag(v);
    m_viewIdVal[v] = vps->getViewIdVal(v);
  }

  ALWAYS_ASSERT(m_receivedIdc.empty());
  // The size and the row stride in received() both depend on m_maxViewIndex, so it must be final
  // by now.
  m_receivedIdc.assign(static_cast<size_t>(m_maxViewIndex + 1) * (m_maxViewIndex + 1), 0);

  for (int k = 0; k <= m_maxViewIndex; k++) {
    if (!m_cpPresentFlag[k] || m_cpInSliceSegmentHeaderFlag[k]) continue;
    for (int l = 0; l < k; l++) {
      // The mark -1 outlives the reset at each new POC, so these pairs stay printable throughout.
      received(l, k) = -1;
      received(k, l) = -1;
      m_codedScale[l][k] = vps->getCodedScale(k, 0, l);
      m_codedOffset[l][k] = vps->getCodedOffset(k, 0, l);
      m_codedScale[k][l] = vps->getCodedScale(k, 1, l);
      m_codedOffset[k][l] = vps->getCodedOffset(k, 1, l);
    }
  }
}

void CamParamCollector::uninit() {
  m_isInitialized = false;
  m_logFile = nullptr;
  // init asserts that this vector is empty, so a new setup depends on the clearing here.
  m_receivedIdc.clear();
}

void CamParamCollector::xSetOrCheck(int a, int b, int scale, int offset) {
  int& idc = received(a, b);
  if (idc == 1) {
    // Every texture slice of one POC must carry the same parameters.
    ALWAYS_ASSERT_MSG(m_codedScale[a][b] == scale && m_codedOffset[a][b] == offset,
                      "camera parameters of views %d/%d differ between slices of POC %d", a, b, m_lastPoc);
  } else {
    m_codedScale[a][b] = scale;
    m_codedOffset[a][b] = offset;
    idc = 1;
  }
}

void CamParamCollector::collectFromSlice(const TComSlice* slice) {
  if (!m_isInitialized || slice->getIsDepth()) return;
  const int poc = slice->getPOC();
  if (m_firstPoc == -2) m_firstPoc = poc;
  if (poc != m_lastPoc) {
    // This must run before the marks are reset and new values stored, as the tables still hold the
    // previous POC.
    if (m_lastPoc != -1) printForPoc(m_lastPoc);
    for (int& idc : m_receivedIdc)
      if (idc != -1) idc = 0;
    m_lastPoc = poc;
  }
  const int v = slice->getViewIndex();
  // A view outside the VPS's layers carries nothing the table can hold.
  if (v < 0 || v > m_maxViewIndex) return;
  if (!m_cpPresentFlag[v] || !m_cpInSliceSegmentHeaderFlag[v]) return;
  // Each view carries the pairs with lower views only: a slice of view 2 fills [2][0], [0][2],
  // [2][1] and [1][2].
  for (int i = 0; i < v; i++) {
    xSetOrCheck(v, i, slice->getInvCodedScale(i), slice->getInvCodedOffset(i));
    xSetOrCheck(i, v, slice->getCodedScale(i), slice->getCodedOffset(i));
  }
}

void CamParamCollector::printForPoc(int poc) {
  if (m_logFile == nullptr || !m_isInitialized) return;
  if (poc == m_firstPoc) {
    std::fprintf(m_logFile, "#  ViewIndex       ViewId\n");
    std::fprintf(m_logFile, "#----------- ------------\n");
    for (int i = 0; i <= m_maxViewIndex; i++) std::fprintf(m_logFile, "%12d %12d\n", i, m_viewIdVal[i]);
    std::fprintf(m_logFile, "\n\n");
    std::fprintf(m_logFile,
                 "# StartFrame     EndFrame   TargetView     BaseView   CodedScale  CodedOffset    Precision\n");
    std::fprintf(m_logFile,
                 "#----------- ------------ ------------ ------------ ------------ ------------ ------------\n");
  }
  // Without slice header parameters the values never change, so the rows written at the first POC
  // serve the whole stream.
  if (poc != m_firstPoc && !m_cpInSliceHeader) return;
  for (int i = 0; i <= m_maxViewIndex; i++) {
    for (int j = 0; j <= m_maxViewIndex; j++) {
      if (i == j || received(j, i) == 0) continue;
      // The end column repeats the POC for rows per POC, and is INT_MAX when one set covers
      // everything. Target 1 with base 0 reads entry [0][1].
      std::fprintf(m_logFile, "%12d %12d %12d %12d %12d %12d %12d\n", poc, m_cpInSliceHeader ? poc : INT_MAX, i, j,
                   m_codedScale[j][i], m_codedOffset[j][i], m_cpPrecision);
    }
  }
}
