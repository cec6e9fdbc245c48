#pragma once
// A one-page PDF of placed text in the standard Type 1 fonts: nothing is embedded, so the file
// is small and every reader draws it with its own copy of the font. Text is given in UTF-8 and
// written in WinAnsiEncoding; what that encoding lacks shows as "?".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::exports {

enum class PdfStandardFont : std::uint8_t { Helvetica, HelveticaBold };

struct PdfFontRef {
  std::size_t index = 0;
};

class PdfDocument {
 public:
  // One page of width x height millimetres holding one optional-content layer of that name.
  PdfDocument(std::string title, double width_mm, double height_mm, std::string layer);

  PdfFontRef add_standard_font(PdfStandardFont font);
  // Text whose baseline starts at (x, y) millimetres from the page's bottom-left corner.
  void add_text(std::string_view utf8, PdfFontRef font, double size_pt, double x_mm, double y_mm);

  // The whole file.
  std::string bytes() const;

 private:
  struct Placed {
    std::string winansi;
    std::size_t font = 0;
    double size_pt = 0, x_mm = 0, y_mm = 0;
  };
  std::string title_, layer_;
  double width_mm_ = 0, height_mm_ = 0;
  std::vector<PdfStandardFont> fonts_;
  std::vector<Placed> texts_;
};

// UTF-8 to Windows-1252 bytes; a code point it cannot hold (or a broken sequence) becomes '?'.
std::string winansi_from_utf8(std::string_view utf8);
// A PDF literal string of those bytes: parentheses, backslash and bytes outside printable ASCII escaped.
std::string pdf_literal(std::string_view bytes);

}  // namespace korvane::exports
