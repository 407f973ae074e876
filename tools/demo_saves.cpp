/*
 * Builds saved games as byte buffers from field values and moves such buffers to and from disk.
 * make_save first fills the whole buffer from a seeded generator and then writes the fields over
 * it; the reverse order would destroy them. demo_slot supplies the values, and write_demo_saves
 * joins the two for four files. Equal fields, seed and length give equal bytes.
 */
#include "demo_saves.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace varnhol::demo {

namespace {

// Low byte first: 4660, or 0x1234, is stored as 34 12. A word that would not fit entirely is left
// out, so no half is written.
void put_word(std::vector<unsigned char>& bytes, std::size_t offset, std::uint16_t value) {
  if (offset + 1 >= bytes.size()) return;
  bytes[offset] = static_cast<unsigned char>(value & 0xFF);
  bytes[offset + 1] = static_cast<unsigned char>(value >> 8);
}

// "Caesar" in a field of 14 fills bytes 0 to 5 and puts the zero at 6. A text as long as the field
// gets no zero, and a longer one is cut.
void put_text(std::vector<unsigned char>& bytes, std::size_t offset, std::size_t size,
              const std::string& text) {
  for (std::size_t k = 0; k < size && offset + k < bytes.size(); ++k) {
    if (k < text.size()) {
      bytes[offset + k] = static_cast<unsigned char>(text[k]);
    } else if (k == text.size()) {
      bytes[offset + k] = 0;  // the rest of the field stays filler
    }
  }
}

const CivilizationFields demo_civilizations[8] = {
    {"Caesar", "Romans", 120},    {"Babbage", "Babylonians", 340}, {"Frederick", "Germans", 75},
    {"Ramesses", "Egyptians", 0}, {"Lincoln", "Americans", 910},   {"Alexander", "Greeks", 55},
    {"Gandhi", "Indians", 402},   {"Stalin", "Russians", 1999},
};

}  // namespace

std::vector<unsigned char> make_save(const SaveFields& fields, std::uint32_t seed,
                                     std::size_t length) {
  std::mt19937 random(seed);
  std::vector<unsigned char> bytes(length);
  std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<unsigned char>(random()); });
  // The cast keeps the bit pattern of negative values, so a research target of -1 is stored as FF
  // FF.
  put_word(bytes, 2, static_cast<std::uint16_t>(fields.player_civilization));
  put_word(bytes, 10, static_cast<std::uint16_t>(fields.difficulty_level));
  put_word(bytes, 14, static_cast<std::uint16_t>(fields.research_target));
  // The leader names end at 16 + 14 * 8 = 128, exactly where the civilization names start. The
  // last treasury takes bytes 326 and 327.
  for (std::size_t c = 0; c < 8; ++c) {
    put_text(bytes, 16 + 14 * c, 14, fields.civilizations[c].leader_name);
    put_text(bytes, 128 + 12 * c, 12, fields.civilizations[c].civilization_name);
    put_word(bytes, 312 + 2 * c, fields.civilizations[c].treasury);
  }
  return bytes;
}

SaveFields demo_slot(int slot) {
  SaveFields fields;
  // Has to precede the switch, which overrides single entries of this copy.
  std::copy(std::begin(demo_civilizations), std::end(demo_civilizations), fields.civilizations);
  switch (slot) {
    case 0:
      fields.player_civilization = 1, fields.difficulty_level = 1, fields.research_target = 5;
      break;
    case 1:
      fields.player_civilization = 3, fields.difficulty_level = 3, fields.research_target = 42;
      fields.civilizations[3].treasury = 4660;
      break;
    case 2:
      // A leader name with code-page-437 letters: "Ménélik".
      fields.player_civilization = 5, fields.difficulty_level = 0, fields.research_target = -1;
      // Each escape ends after 82 because 'n' and 'l' are not hex digits; a letter from a to f
      // there would be read as part of it.
      fields.civilizations[5] = {"M\x82n\x82lik", "Zulus", 500};
      break;
    default:
      fields.player_civilization = 7, fields.difficulty_level = 4, fields.research_target = 67;
      // The largest value a word can hold; read as signed it would come out as -1.
      fields.civilizations[7].treasury = 65535;
      break;
  }
  return fields;
}

void write_demo_saves(const std::string& directory) {
  for (int slot = 0; slot < 4; ++slot) {
    const std::string path = directory + "/CIVIL" + std::to_string(slot) + ".SVE";
    // The seed differs by slot, 1000 to 1003, so each file has its own filler yet comes out the
    // same on every run.
    write_file(path, make_save(demo_slot(slot), 1000 + static_cast<std::uint32_t>(slot)));
  }
}

void write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();  // a short file is still in the stream's buffer until here
  // Stream errors persist, so this one check covers opening, writing and closing.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<unsigned char> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // Stream buffer iterators take every byte as it is, without skipping whitespace.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace varnhol::demo
