#include "platform/MailErrorReport.h"

#include <sys/stat.h>

#include <cstdio>

#include "store/text/Cp1252.h"
#include "store/files/SafeStdioFile.h"

namespace korv {
namespace {

// The report names the server and what it said; only its owner reads it.
constexpr mode_t kMailErrorFileMode = 0600;

// Length of a valid UTF-8 sequence at text[i], or 0.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  const std::size_t len = b0 < 0x80 ? 1 : b0 >= 0xC2 && b0 <= 0xDF ? 2 : (b0 >> 4) == 0xE ? 3 : b0 >= 0xF0 && b0 <= 0xF4 ? 4 : 0;
  if (len == 0 || i + len > text.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  }
  const auto b1 = static_cast<unsigned char>(len > 1 ? text[i + 1] : 0);
  if (len == 3 && ((b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 >= 0xA0))) return 0;  // overlong, surrogate
  if (len == 4 && ((b0 == 0xF0 && b1 < 0x90) || (b0 == 0xF4 && b1 >= 0x90))) return 0;  // overlong, too large
  return len;
}

std::string LocalIsoTime(std::time_t when) {
  std::tm t{};
  localtime_r(&when, &t);
  const long offset = t.tm_gmtoff / 60;
  const long absOffset = offset < 0 ? -offset : offset;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, offset < 0 ? '-' : '+',
                absOffset / 60, absOffset % 60);
  return text;
}

std::string Element(const char* name, std::string_view value) {
  return std::string("  <") + name + ">" + XmlText(value) + "</" + name + ">\n";
}

}  // namespace

std::string XmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = Utf8Length(text, i);
    if (len == 0) {
      AppendUtf8(out, 0xFFFD);
      ++i;
      continue;
    }
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    if (len > 1) {
      out.append(text.substr(i, len));
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c == '\'') {
      out += "&apos;";
    } else if (u >= 0x20 || c == '\t' || c == '\n') {
      out += c;
    }
    i += len;
  }
  return out;
}

std::string MailErrorXml(const MailErrorReport& report) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<emailError>\n";
  xml += Element("time", LocalIsoTime(report.time));
  xml += Element("host", report.host);
  xml += Element("port", std::to_string(report.port));
  xml += Element("error", report.error);
  xml += Element("code", std::to_string(report.code));
  xml += Element("serverReply", report.serverReply);
  if (!report.unsent.empty()) {
    xml += "  <unsent>\n";
    for (const UnsentMail& m : report.unsent) {
      xml += "    <mail><to>" + XmlText(m.to) + "</to><subject>" + XmlText(m.subject) + "</subject></mail>\n";
    }
    xml += "  </unsent>\n";
  }
  xml += "</emailError>\n";
  return xml;
}

bool WriteMailErrorReport(const std::string& path, const MailErrorReport& report) {
  // No peer ever holds this file, and a mail failure must not add the file layer's half-minute
  // of retry pauses to the program's wait: the retries run without pausing. Whatever else stands
  // in its place in the working folder (a FIFO would hold the mail thread and the close) is
  // refused at once by the open, which takes regular files only.
  FileEnvironment env = DefaultFileEnvironment();
  env.sleep = [](std::chrono::milliseconds) {};
  CSafeStdioFile file(env);
  file.SetCreatePermissions(kMailErrorFileMode);
  if (!file.Open(path, FileMode::modeCreate | FileMode::modeWrite | FileMode::shareDenyWrite |
                           FileMode::typeBinary)) {
    return false;
  }
  // A file left by an earlier version may be readable by everybody.
  if (fchmod(file.Fd(), kMailErrorFileMode) != 0) return false;
  const std::string xml = MailErrorXml(report);
  const bool written = file.Write(xml.data(), xml.size());
  file.Close();
  return written;
}

}  // namespace korv
