#include "live-tap/platform/linux/AppNames.h"

#include <array>

namespace zavro::livetap::linuxdesktop {
namespace {

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A desktop entry's string value: \s, \n, \t, \r and \\ stand for what they name.
std::string unescaped(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[++i];
    switch (next) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      default: out += next; break;
    }
  }
  return out;
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<DesktopEntry> parseDesktopEntry(std::string id, std::string_view text) {
  DesktopEntry entry;
  entry.id = std::move(id);
  bool inGroup = false;
  bool sawGroup = false;
  bool named = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Only the first group may be the entry itself; later groups are actions and extensions.
      inGroup = !sawGroup && line == "[Desktop Entry]";
      sawGroup = true;
      continue;
    }
    if (!inGroup) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(line.substr(0, equals));
    const std::string value = unescaped(trimmed(line.substr(equals + 1)));
    if (key == "Name") {
      entry.name = value;
      named = true;
    } else if (key.starts_with("Name[") && key.ends_with("]") && key.size() > 6) {
      entry.names.emplace_back(std::string(key.substr(5, key.size() - 6)), value);
    } else if (key == "StartupWMClass") {
      entry.startupWMClass = value;
    } else if (key == "Type") {
      entry.application = value == "Application";
    } else if (key == "Hidden") {
      entry.hidden = value == "true";
    }
  }
  if (!named || entry.name.empty()) return std::nullopt;
  return entry;
}

std::string localizedName(const DesktopEntry& entry, std::string_view locale) {
  // lang_COUNTRY.ENCODING@MODIFIER, every part after the language optional.
  std::string_view modifier;
  if (const std::size_t at = locale.find('@'); at != std::string_view::npos) {
    modifier = locale.substr(at + 1);
    locale = locale.substr(0, at);
  }
  if (const std::size_t dot = locale.find('.'); dot != std::string_view::npos) {
    locale = locale.substr(0, dot);
  }
  std::string_view lang = locale;
  std::string_view country;
  if (const std::size_t underscore = locale.find('_'); underscore != std::string_view::npos) {
    lang = locale.substr(0, underscore);
    country = locale.substr(underscore + 1);
  }
  if (lang.empty() || lang == "C" || lang == "POSIX") return entry.name;
  const std::string l(lang);
  std::string c;
  if (!country.empty()) c.append("_").append(country);
  std::string m;
  if (!modifier.empty()) m.append("@").append(modifier);
  const std::array<std::string, 4> wanted = {
      !c.empty() && !m.empty() ? l + c + m : std::string(),
      !c.empty() ? l + c : std::string(),
      !m.empty() ? l + m : std::string(),
      l,
  };
  for (const std::string& key : wanted) {
    if (key.empty()) continue;
    for (const auto& [locale, name] : entry.names) {
      if (locale == key && !name.empty()) return name;
    }
  }
  return entry.name;
}

bool entryMatches(const DesktopEntry& entry, const WindowClass& window) {
  if (!entry.application || entry.hidden) return false;
  const auto equalsEither = [&](std::string_view text, bool ignoreCase) {
    for (const std::string& part : {window.className, window.instance}) {
      if (part.empty()) continue;
      if (ignoreCase ? equalIgnoringAsciiCase(text, part) : text == part) return true;
    }
    return false;
  };
  if (!entry.startupWMClass.empty()) return equalsEither(entry.startupWMClass, false);
  return equalsEither(entry.id, true);
}

const DesktopEntry* entryForWindow(const std::vector<DesktopEntry>& entries,
                                   const WindowClass& window) {
  for (const bool byClass : {true, false}) {
    for (const DesktopEntry& entry : entries) {
      if (entry.startupWMClass.empty() != !byClass) continue;
      if (entryMatches(entry, window)) return &entry;
    }
  }
  return nullptr;
}

std::string plainApplicationName(std::string_view name) {
  std::string_view plain = trimmed(name);
  for (const std::string_view wrapper : {"PipeWire ALSA [", "ALSA plug-in ["}) {
    if (plain.starts_with(wrapper) && plain.ends_with("]")) {
      const std::string_view inner = trimmed(plain.substr(wrapper.size(), plain.size() - wrapper.size() - 1));
      if (!inner.empty()) plain = inner;
      break;
    }
  }
  if (plain.ends_with(")")) {
    const std::size_t open = plain.rfind(" (");
    if (open != std::string_view::npos) {
      const std::string_view before = trimmed(plain.substr(0, open));
      if (!before.empty()) plain = before;
    }
  }
  return std::string(plain);
}

std::string messagesLocale(const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* value : {lcAll, lcMessages, lang}) {
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

}  // namespace zavro::livetap::linuxdesktop
