/*
 * Finds pictures across layers by linear search over the registered lists; the view variants first
 * map view and depth flag to a layer id through the VPS, which must be set beforehand.
 */
#include "TLibCommon/TComIvPicLists.h"

#include "TLibCommon/TComPic.h"
#include "TLibCommon/TComVPS.h"

TComPic* TComIvPicLists::getPic(int layerIdInNuh, int poc) const {
  for (const auto& entry : m_lists) {
    for (TComPic* pic : *entry.second) {
      // The null and getPicSym() tests come first, so layer id and POC are not read from an empty
      // entry or a picture without a PicSym.
      if (pic && pic->getPicSym() && pic->getLayerId() == layerIdInNuh && pic->getPOC() == poc) return pic;
    }
  }
  return nullptr;
}

TComPicYuv* TComIvPicLists::getPicYuv(int layerIdInNuh, int poc, bool recon) const {
  TComPic* pic = getPic(layerIdInNuh, poc);
  if (!pic) return nullptr;
  if (!recon) return pic->getPicYuvOrg();
  // A picture not yet marked as reconstructed gives null, just like one that was not found.
  return pic->getReconMark() ? pic->getPicYuvRec() : nullptr;
}

TComPicList* TComIvPicLists::getPicList(int layerIdInNuh) const {
  for (const auto& entry : m_lists) {
    if (entry.first == layerIdInNuh) return entry.second;
  }
  return nullptr;
}

TComPic* TComIvPicLists::getPicByView(int viewIndex, bool depthFlag, int poc) const {
  ALWAYS_ASSERT(m_vps != nullptr);
  const int layerIdInNuh = m_vps->getLayerIdInNuhForView(viewIndex, depthFlag);
  return layerIdInNuh < 0 ? nullptr : getPic(layerIdInNuh, poc);
}

TComPicYuv* TComIvPicLists::getPicYuvByView(int viewIndex, bool depthFlag, int poc, bool recon) const {
  ALWAYS_ASSERT(m_vps != nullptr);
  const int layerIdInNuh = m_vps->getLayerIdInNuhForView(viewIndex, depthFlag);
  return layerIdInNuh < 0 ? nullptr : getPicYuv(layerIdInNuh, poc, recon);
}
