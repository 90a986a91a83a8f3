// The picture list of one layer's decoder, in list order.
#pragma once

#include <vector>

class TComPic;

typedef std::vector<TComPic*> TComPicList;
