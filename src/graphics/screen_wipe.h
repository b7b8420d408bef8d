#pragma once
// The screen wipe: a full-screen quad of one colour that slides over the
// picture (closing) or off it (opening) along x, y or both.
#include <cstdint>

inline constexpr int kWipeNone = -1;
inline constexpr int kWipeClosing = 0;
inline constexpr int kWipeClosed = 1;
inline constexpr int kWipeOpening = 2;

class CWipe {
 public:
  CWipe();
  virtual ~CWipe();

  void Reset();
  // Kind 0-7 (which positions move, and which way) and state 0-2, with the
  // positions to start from and the distance per update.
  void Set(int kind, int state, float first, float second, float speed);
  void SetColor(std::uint32_t argb) { colour_ = argb; }
  void Update(float step);
  void Draw();

  int kind() const { return kind_; }
  int state() const { return state_; }
  float first() const { return first_; }
  float second() const { return second_; }
  std::uint32_t colour() const { return colour_; }

 private:
  std::int32_t kind_;
  std::int32_t state_;
  std::int32_t word_;
  float first_;
  float second_;
  float speed_;
  std::uint32_t colour_;
};

CWipe& GetScreenWipe();
void ResetScreenWipe();
void StopScreenWipe();
