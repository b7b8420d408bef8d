/*
 * Lays out a save file in memory as one zero-padded header block followed directly by the payload
 * bytes, refusing text that would not fit its field.
 */
#include "lib/save_image_writer.h"

#include <cstring>

#include "core/file_table.h"

Bytes BuildSaveImage(const std::string& title, const std::string& description, const Bytes& payload,
                     const std::array<int, 6>& dateTime) {
  SaveFileHeader h{};
  // Strictly shorter text leaves at least one zero from h{} as its terminator.
  if (title.size() >= sizeof h.title || description.size() >= sizeof h.description)
    throw std::runtime_error("save title or description too long");
  std::memcpy(h.title, title.data(), title.size());
  std::memcpy(h.description, description.data(), description.size());
  h.payloadLength = static_cast<std::int32_t>(payload.size());
  h.one = 1;
  for (int i = 0; i < 6; ++i) h.dateTime[i] = dateTime[i];
  Bytes out(kSaveImageHeaderBlock, 0);
  std::memcpy(out.data(), &h, sizeof h);
  PutBytes(out, payload.data(), payload.size());
  return out;
}
