/*
 * Collects fonts and texts in memory and turns them into a complete PDF only when bytes() is
 * called. Text is cut down to single WinAnsi bytes as it is added, and escaped as it is written
 * out. Millimetres become points at that last step too. Object numbers are fixed by position, so
 * the references written in the strings, the order of the object list and the offset table have to
 * change together.
 */
#include "korvane-app/export/pdf_writer.h"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "korvane-core/kit/utf8.h"

namespace korvane::exports {

namespace {

// A point is 1/72 inch and an inch is 25.4 mm, so a 210 mm width comes out as 595.2756 points.
constexpr double kPtPerMm = 72.0 / 25.4;

// The code points Windows-1252 puts at 0x80..0x9F (0 where the slot is unused).
constexpr std::array<char16_t, 32> kWinAnsiHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char winansi_byte(char32_t cp) {
  if ((cp >= 0x20 && cp < 0x7F) || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  // The table index is the distance from 0x80: the em dash U+2014 sits at index 23 and becomes
  // byte 0x97. Unused slots are skipped so that U+0000 does not match one and falls through to
  // '?'.
  for (std::size_t i = 0; i < kWinAnsiHigh.size(); ++i)
    if (kWinAnsiHigh[i] != 0 && kWinAnsiHigh[i] == cp) return static_cast<char>(0x80 + i);
  return '?';
}

// A coordinate or size: four decimals at most, no trailing zeros.
std::string pdf_number(double v) {
  // Fixed four decimals guarantee a point in the string, so stripping zeros stops there: 200 goes
  // "200.0000", "200.", "200" and keeps its own zeros.
  std::string s = fmt::format("{:.4f}", v);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  // A tiny negative such as -0.00001 rounds to "-0.0000" and would be left as "-0".
  return s == "-0" ? "0" : s;
}

std::string_view base_font_name(PdfStandardFont f) {
  return f == PdfStandardFont::HelveticaBold ? "Helvetica-Bold" : "Helvetica";
}

}  // namespace

std::string winansi_from_utf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) out.push_back(winansi_byte(kit::next_code_point(utf8, i)));
  return out;
}

std::string pdf_literal(std::string_view bytes) {
  std::string out = "(";
  for (const char ch : bytes) {
    // char may be signed; without the cast, bytes from 0x80 up would be negative and pass for
    // control characters with a wrong octal value.
    const auto b = static_cast<unsigned char>(ch);
    if (ch == '(' || ch == ')' || ch == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (b < 0x20 || b >= 0x7F) {
      // Always three octal digits, so a digit that follows in the text is not read as part of the
      // escape: 0x97 gives \227.
      out += fmt::format("\\{:03o}", b);
    } else {
      out.push_back(ch);
    }
  }
  out.push_back(')');
  return out;
}

PdfDocument::PdfDocument(std::string title, double width_mm, double height_mm, std::string layer)
    : title_(std::move(title)), layer_(std::move(layer)), width_mm_(width_mm), height_mm_(height_mm) {}

// The reference is a position in this document's font list, so it only has meaning for add_text on
// the same document.
PdfFontRef PdfDocument::add_standard_font(PdfStandardFont font) {
  fonts_.push_back(font);
  return PdfFontRef{fonts_.size() - 1};
}

void PdfDocument::add_text(std::string_view utf8, PdfFontRef font, double size_pt, double x_mm, double y_mm) {
  texts_.push_back(Placed{winansi_from_utf8(utf8), font.index, size_pt, x_mm, y_mm});
}

std::string PdfDocument::bytes() const {
  // Objects: 1 catalog, 2 page tree, 3 page, 4 content, 5 layer, 6 information, then the fonts.
  std::string content = "/OC /L0 BDC\n";
  for (const Placed& t : texts_)
    content += fmt::format("BT\n/F{} {} Tf\n{} {} Td\n{} Tj\nET\n", t.font + 1, pdf_number(t.size_pt),
                           pdf_number(t.x_mm * kPtPerMm), pdf_number(t.y_mm * kPtPerMm), pdf_literal(t.winansi));
  content += "EMC\n";

  std::string font_refs;
  // Font i is named /F(i+1), as the content stream calls it, and is object 7+i because six objects
  // come before the fonts.
  for (std::size_t i = 0; i < fonts_.size(); ++i) font_refs += fmt::format(" /F{} {} 0 R", i + 1, 7 + i);

  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << /Order [5 0 R] /ON [5 0 R] >> >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Resources << /Font <<{} >> /Properties << "
                  "/L0 5 0 R >> >> /Contents 4 0 R >>",
                  pdf_number(width_mm_ * kPtPerMm), pdf_number(height_mm_ * kPtPerMm), font_refs),
      fmt::format("<< /Length {} >>\nstream\n{}endstream", content.size(), content),
      fmt::format("<< /Type /OCG /Name {} >>", pdf_literal(winansi_from_utf8(layer_))),
      fmt::format("<< /Title {} >>", pdf_literal(winansi_from_utf8(title_))),
  };
  for (const PdfStandardFont f : fonts_)
    objects.push_back(
        fmt::format("<< /Type /Font /Subtype /Type1 /BaseFont /{} /Encoding /WinAnsiEncoding >>", base_font_name(f)));

  // The second line's high bytes tell transfer programs that the file is binary.
  std::string out = "%PDF-1.5\n%\342\343\317\323\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so it is the byte position of its "N 0 obj" line.
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  const std::size_t xref = out.size();
  // One entry more than there are objects, because entry 0 heads the free list: two fonts make 8
  // objects and a size of 9.
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  // The format demands entries of exactly 20 bytes, so the zero padding and the space before the
  // line break must stay.
  for (const std::size_t at : offsets) out += fmt::format("{:010} 00000 n \n", at);
  out +=
      fmt::format("trailer\n<< /Size {} /Root 1 0 R /Info 6 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
  return out;
}

}  // namespace korvane::exports
