/*
 * Turns log-on start on and off by creating or deleting one desktop entry file, whose path is
 * fixed at construction. Nothing is cached: each query looks at the disk. Enabling builds the text
 * with the free functions below, writes it to a temporary sibling and renames that into place;
 * disabling removes the entry and then asks enabled() whether it is really gone.
 */
#include "main/xdg_autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "shared/os_error.h"

namespace nuvel {
namespace {

std::string error_text(const std::error_code& ec) {
  return ec.category() == std::system_category() || ec.category() == std::generic_category()
             ? os_error_text(ec.value())
             : ec.message();
}

Status write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    // write() may take only part of the text, so the loop goes on with what is left.
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

XdgAutostart::XdgAutostart(const std::filesystem::path& config_dir)
    : entry_(config_dir / "autostart" / "NuvelPet.desktop") {}

bool XdgAutostart::enabled() const {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link at this path still counts as enabled.
  return std::filesystem::exists(std::filesystem::symlink_status(entry_, ec));
}

Status XdgAutostart::enable(const std::filesystem::path& executable,
                            std::string_view product_name) const {
  std::error_code ec;
  std::filesystem::create_directories(entry_.parent_path(), ec);
  if (ec) return fail(error_text(ec));

  // The temporary file sits in the target's own directory because rename() cannot cross file
  // systems.
  std::string temp = (entry_.parent_path() / ".NuvelPet.desktop.XXXXXX").string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return fail(os_error_text(errno));
  Status written = write_all(fd, autostart_entry_text(executable, product_name));
  // mkstemp creates the file as 0600. Each step from here runs only while `written` holds success,
  // so the first error is the one reported, yet the descriptor is closed either way.
  if (written && ::fchmod(fd, 0644) != 0) written = fail(os_error_text(errno));
  if (written && ::fsync(fd) != 0) written = fail(os_error_text(errno));
  if (::close(fd) != 0 && written) written = fail(os_error_text(errno));
  if (written && ::rename(temp.c_str(), entry_.c_str()) != 0) written = fail(os_error_text(errno));
  if (!written) ::unlink(temp.c_str());
  return written;
}

Status XdgAutostart::disable() const {
  std::error_code ec;
  std::filesystem::remove(entry_, ec);
  // The outcome is judged by the entry's absence, so removing one that never existed succeeds.
  if (!enabled()) return {};
  std::string text = "auto-start entry still present after removal: " + entry_.string();
  if (ec) text += ": " + error_text(ec);
  return fail(std::move(text));
}

std::string desktop_exec_argument(std::string_view argument) {
  std::string out = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  out += '"';
  return out;
}

std::string desktop_string_value(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Exec is escaped twice, first as a quoted argument and then as a string value: a `$` in the path
// becomes `\$` and then `\\$`. A reader undoes the layers in reverse.
std::string autostart_entry_text(const std::filesystem::path& executable,
                                 std::string_view product_name) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         desktop_string_value(product_name) +
         "\n"
         "Exec=" +
         desktop_string_value(desktop_exec_argument(executable.string())) +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

}  // namespace nuvel
