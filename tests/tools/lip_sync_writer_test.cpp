// The mouth envelopes the data builder makes from voice waves: loudness
// relative to the loudest window, shapes from the pitch, silence closed.
#include "lib/lip_sync_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

TEST(LipSyncWriter, EnvelopesFollowLoudnessAndPitchOfTheWave) {
  // 0.3 s each of a low loud tone, a middle half-loud tone, a high loud tone,
  // then 0.1 s of silence, at 16000 samples a second.
  const int rate = 16000;
  std::vector<float> wave;
  const struct {
    float hz, amplitude, seconds;
  } notes[] = {{300, 0.8f, 0.3f}, {600, 0.4f, 0.3f}, {900, 0.8f, 0.3f}, {0, 0.0f, 0.1f}};
  for (const auto& n : notes)
    for (int i = 0; i < static_cast<int>(n.seconds * rate); ++i)
      wave.push_back(n.amplitude * std::sin(6.2831853f * n.hz * static_cast<float>(i) / rate));
  const std::vector<std::uint8_t> env = EnvelopeFromSamples(wave, rate, 100);
  ASSERT_EQ(env.size(), 100u);
  EXPECT_EQ(env[15] & 3, 0);
  EXPECT_EQ(env[45] & 3, 1);
  EXPECT_EQ(env[75] & 3, 2);
  EXPECT_EQ(env[95], 0) << "silence: no loudness, shape 0";
  EXPECT_GE(env[15] & 0xFC, 248);
  EXPECT_NEAR(env[45] & 0xFC, 128, 4);

  const Bytes file = WriteLipSyncEnvelope(100, env);
  ASSERT_EQ(file.size(), 44u + env.size());
  EXPECT_EQ(file[28], 100);  // byte rate
  EXPECT_EQ(file[40], 100);  // data size
  EXPECT_EQ(file[44 + 45], env[45]);
  EXPECT_THROW(EnvelopeFromSamples(wave, 0, 100), std::runtime_error);
}

}  // namespace
