// The picture lists of every layer's decoder, so that any layer can find a picture of
// another layer by nuh_layer_id (or view) and POC.
#pragma once

#include <utility>
#include <vector>

#include "TLibCommon/TComPicList.h"

class TComPic;
class TComPicYuv;
class TComVPS;

class TComIvPicLists {
public:
  TComIvPicLists() = default;
  ~TComIvPicLists() = default;

  // Appends the list of the decoder of nuh_layer_id layerIdInNuh (decoder creation order).
  void addList(int layerIdInNuh, TComPicList* list) { m_lists.emplace_back(layerIdInNuh, list); }
  void setVPS(const TComVPS* vps) { m_vps = vps; }
  const TComVPS* getVPS() const { return m_vps; }

  // First picture, over all lists in order, of that layer whose current slice has the POC.
  TComPic* getPic(int layerIdInNuh, int poc) const;
  TComPic* getPicByView(int viewIndex, bool depthFlag, int poc) const;
  // Reconstruction planes (recon true) of a finished picture, else null; the decoder
  // never has input-picture planes.
  TComPicYuv* getPicYuv(int layerIdInNuh, int poc, bool recon) const;
  TComPicYuv* getPicYuvByView(int viewIndex, bool depthFlag, int poc, bool recon) const;
  // The list of the decoder of that layer; null when no decoder of that layer exists.
  TComPicList* getPicList(int layerIdInNuh) const;

private:
  std::vector<std::pair<int, TComPicList*>> m_lists;
  const TComVPS* m_vps = nullptr;
};
