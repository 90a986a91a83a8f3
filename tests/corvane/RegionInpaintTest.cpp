// Inpainting region by region against cv::inpaint of the whole image.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <random>

#include "RegionInpaint.h"

namespace {

TEST(RegionInpaint, GivesTheWholeImageInpainting) {
  // Holes of every kind: blobs, lines, single samples, runs along the borders, groups
  // just far enough apart and just too close to be apart, nothing at all, most of it.
  std::mt19937 rng(42);
  auto uniform = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
  int groups = 0;
  for (int round = 0; round < 60; round++) {
    const int w = uniform(8, 320), h = uniform(8, 200);
    cv::Mat image(h, w, round % 4 == 3 ? CV_8UC1 : CV_8UC3);
    cv::randu(image, 0, 255);
    cv::GaussianBlur(image, image, cv::Size(5, 5), 2.0);
    cv::Mat mask = cv::Mat::zeros(h, w, CV_8UC1);
    const int shapes = round == 0 ? 0 : (round == 1 ? 1 : uniform(1, 30));
    for (int i = 0; i < shapes; i++) {
      const cv::Point c(uniform(0, w - 1), uniform(0, h - 1));
      switch (uniform(0, 4)) {
        case 0:
          cv::circle(mask, c, uniform(1, 12), 255, -1);
          break;
        case 1:
          cv::line(mask, c, cv::Point(uniform(0, w - 1), uniform(0, h - 1)), 255, uniform(1, 3));
          break;
        case 2:
          mask.at<unsigned char>(c) = 255;
          break;
        case 3:
          cv::rectangle(mask, cv::Rect(0, c.y, uniform(1, 6), uniform(1, 20)), 255, -1);
          break;
        default:
          // A pair of blobs with a gap of 9 to 40 samples.
          cv::circle(mask, c, 3, 255, -1);
          cv::circle(mask, c + cv::Point(uniform(15, 46), 0), 3, 255, -1);
          break;
      }
    }
    if (round == 1) mask.setTo(255), mask(cv::Rect(0, 0, 2, 2)).setTo(0);
    cv::Mat whole, regions;
    cv::inpaint(image, mask, whole, 5.0, cv::INPAINT_NS);
    CRegionInpaint inpaint;
    inpaint.run(image, mask, regions, 5.0);
    groups += inpaint.groups();
    ASSERT_EQ(0, cv::norm(whole, regions, cv::NORM_INF)) << "round " << round << " " << w << "x" << h;
  }
  EXPECT_GT(groups, 100);  // most rounds are worked as several regions
}

}  // namespace
