// The one-page PDF writer: UTF-8 to WinAnsi, string escaping, and a file whose cross-reference
// table points at every object and whose fonts are the standard ones, not embedded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "korvane-app/export/pdf_writer.h"

namespace korvane::exports {
namespace {

TEST(PdfWriter, WinAnsiFromUtf8) {
  const struct {
    const char* utf8;
    std::string want;
  } cases[] = {
      {"Net P&L $+1.00", "Net P&L $+1.00"},
      {"\xE2\x80\x94 SUMMARY \xE2\x80\x94", "\x97 SUMMARY \x97"},              // em dash
      {"\xE2\x82\xAC \xE2\x80\xA6 \xC5\xBD \xC5\xB8", "\x80 \x85 \x8E \x9F"},  // euro, ellipsis, Z and Y with marks
      {"caf\xC3\xA9 \xC2\xA0\xC3\xBF", "caf\xE9 \xA0\xFF"},                    // Latin-1 stays
      {"\xE2\x88\x9E", "?"},                                                   // infinity
      {"\xD8\xA8\xD8\xAA", "??"},                                              // Arabic letters
      {"\xF0\x9F\x98\x80", "?"},                                               // beyond the BMP
      {"a\xFF"
       "b",
       "a?b"},                    // broken UTF-8
      {"tab\there", "tab?here"},  // control characters
  };
  for (const auto& c : cases) EXPECT_EQ(winansi_from_utf8(c.utf8), c.want) << c.utf8;
}

TEST(PdfWriter, LiteralStringsEscapeWhatAReaderWouldMisread) {
  EXPECT_EQ(pdf_literal("plain"), "(plain)");
  EXPECT_EQ(pdf_literal("a(b)c\\d"), "(a\\(b\\)c\\\\d)");
  EXPECT_EQ(pdf_literal("\x97 x \x0A"), "(\\227 x \\012)");
  EXPECT_EQ(pdf_literal(""), "()");
}

// The byte offset that the cross-reference entry of object `n` names.
std::size_t xref_offset(const std::string& pdf, int n) {
  const std::size_t table = pdf.find("\n0000000000 65535 f \n");
  if (table == std::string::npos) return std::string::npos;
  return std::stoul(pdf.substr(table + 1 + 20 * static_cast<std::size_t>(n), 10));
}

TEST(PdfWriter, CrossReferenceAndFontsHoldTogether) {
  PdfDocument doc("Korvane Trading Report", 210, 297, "Main");
  const PdfFontRef regular = doc.add_standard_font(PdfStandardFont::Helvetica);
  const PdfFontRef bold = doc.add_standard_font(PdfStandardFont::HelveticaBold);
  doc.add_text("KORVANE (TERMINAL)", bold, 20, 15, 275);
  doc.add_text("Net P&L", regular, 10, 15, 246);
  const std::string pdf = doc.bytes();
  ASSERT_EQ(pdf.rfind("%PDF-1.", 0), 0u);

  // startxref names the table, and every entry the start of its object.
  const std::size_t sx = pdf.rfind("startxref\n");
  ASSERT_NE(sx, std::string::npos);
  const std::size_t table = std::stoul(pdf.substr(sx + 10));
  EXPECT_EQ(pdf.compare(table, 5, "xref\n"), 0);
  const std::size_t size_at = pdf.find("/Size ", sx - 200);
  ASSERT_NE(size_at, std::string::npos);
  const int objects = std::stoi(pdf.substr(size_at + 6));
  ASSERT_EQ(objects, 9);
  EXPECT_EQ(pdf.compare(table, 13, "xref\n0 9\n0000"), 0);
  std::vector<std::string> bodies;
  for (int n = 1; n < objects; ++n) {
    const std::size_t at = xref_offset(pdf, n);
    const std::string head = std::to_string(n) + " 0 obj\n";
    ASSERT_EQ(pdf.compare(at, head.size(), head), 0) << "object " << n;
    bodies.push_back(pdf.substr(at, pdf.find("endobj", at) - at));
  }
  EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");

  // Two standard fonts, neither with a font file.
  int fonts = 0;
  for (const std::string& b : bodies) {
    if (b.find("/Type /Font") == std::string::npos) continue;
    ++fonts;
    EXPECT_NE(b.find("/Subtype /Type1"), std::string::npos) << b;
    EXPECT_NE(b.find("/Encoding /WinAnsiEncoding"), std::string::npos) << b;
    EXPECT_EQ(b.find("/FontDescriptor"), std::string::npos) << b;
  }
  EXPECT_EQ(fonts, 2);
  EXPECT_NE(pdf.find("/BaseFont /Helvetica /"), std::string::npos);
  EXPECT_NE(pdf.find("/BaseFont /Helvetica-Bold /"), std::string::npos);
  EXPECT_EQ(pdf.find("FontFile"), std::string::npos);

  // The content stream's length is its own, and texts stand at millimetres turned to points.
  const std::size_t len_at = pdf.find("<< /Length ");
  ASSERT_NE(len_at, std::string::npos);
  const std::size_t length = std::stoul(pdf.substr(len_at + 11));
  const std::size_t data = pdf.find("stream\n", len_at) + 7;
  EXPECT_EQ(pdf.compare(data + length, 9, "endstream"), 0);
  const std::string content = pdf.substr(data, length);
  EXPECT_NE(content.find("/F2 20 Tf\n42.5197 779.5276 Td\n(KORVANE \\(TERMINAL\\)) Tj"), std::string::npos) << content;
  EXPECT_NE(content.find("/F1 10 Tf\n42.5197 697.3228 Td\n(Net P&L) Tj"), std::string::npos) << content;
  EXPECT_NE(pdf.find("/MediaBox [0 0 595.2756 841.8898]"), std::string::npos);
  EXPECT_NE(pdf.find("/Title (Korvane Trading Report)"), std::string::npos);
  EXPECT_NE(pdf.find("/Type /OCG /Name (Main)"), std::string::npos);
}

}  // namespace
}  // namespace korvane::exports
