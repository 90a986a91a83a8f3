// A window of a picture given by four offsets (conformance window, default display window).
#pragma once

class CropWindow {
public:
  bool getWindowEnabledFlag() const { return m_enabledFlag; }
  int getWindowLeftOffset() const { return m_winLeftOffset; }
  int getWindowRightOffset() const { return m_winRightOffset; }
  int getWindowTopOffset() const { return m_winTopOffset; }
  int getWindowBottomOffset() const { return m_winBottomOffset; }
  // Setting an offset enables the window.
  void setWindowLeftOffset(int v) {
    m_winLeftOffset = v;
    m_enabledFlag = true;
  }
  void setWindowRightOffset(int v) {
    m_winRightOffset = v;
    m_enabledFlag = true;
  }
  void setWindowTopOffset(int v) {
    m_winTopOffset = v;
    m_enabledFlag = true;
  }
  void setWindowBottomOffset(int v) {
    m_winBottomOffset = v;
    m_enabledFlag = true;
  }
  void setWindow(int left, int right, int top, int bottom) {
    m_enabledFlag = true;
    m_winLeftOffset = left;
    m_winRightOffset = right;
    m_winTopOffset = top;
    m_winBottomOffset = bottom;
  }
  void resetWindow() {
    m_enabledFlag = false;
    m_winLeftOffset = m_winRightOffset = m_winTopOffset = m_winBottomOffset = 0;
  }
  // False while the offsets are in coded (chroma sample) units; true once in luma samples.
  bool getScaledFlag() const { return m_scaledFlag; }
  void setScaledFlag(bool v) { m_scaledFlag = v; }

private:
  bool m_enabledFlag = false;
  int m_winLeftOffset = 0;
  int m_winRightOffset = 0;
  int m_winTopOffset = 0;
  int m_winBottomOffset = 0;
  bool m_scaledFlag = true;
};
