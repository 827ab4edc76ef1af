/*
 * Gives record files random access on top of a page that only reads and writes whole files. open
 * copies the file into an OpenFile under a new handle, readAt and writeAt work on that copy, and
 * close hands it back to the page. Until close, written bytes are visible through that handle
 * alone: a second open of the same path gets the page's older contents.
 */
#include "platform/web/WebDrive.h"

#include "platform/web/WebPage.h"
#include "runtime/RuntimeError.h"

#include <algorithm>
#include <cstring>

namespace quildot::web {

namespace {

// What the page answers for the size of a file: none of that name, or no such folder at all.
constexpr int noFile = -1;
constexpr int noFolder = -2;

} // namespace

std::optional<std::vector<std::uint8_t>> readFile(const std::string& path) {
    const int size = quildot_page_file_size(path.c_str());
    // Covers both negative answers, so a missing folder reads as a missing file here, where open
    // throws for it.
    if (size < 0) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    quildot_page_file_read(path.c_str(), bytes.data());
    return bytes;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    quildot_page_file_write(path.c_str(), bytes.data(), static_cast<int>(bytes.size()));
}

FileServices::OpenResult WebFileServices::open(const std::string& path, Access /*access*/,
                                               const CallSite& where) {
    const int size = quildot_page_file_size(path.c_str());
    if (size == noFolder) throw RuntimeError{ErrorCode::PathNotFound, where};
    if (size == noFile) return {OpenAnswer::NotFound, -1, false};
    OpenFile opened{path, std::vector<std::uint8_t>(static_cast<std::size_t>(size))};
    quildot_page_file_read(path.c_str(), opened.bytes.data());
    // Numbers count up from 1 and are not reused after a close, so a stale handle fails in file()
    // instead of reaching another file.
    const Handle handle = next_++;
    open_.emplace(handle, std::move(opened));
    return {OpenAnswer::Opened, handle, false};
}

void WebFileServices::create(const std::string& path, const CallSite& where) {
    const int size = quildot_page_file_size(path.c_str());
    if (size == noFolder) throw RuntimeError{ErrorCode::PathNotFound, where};
    // An existing file keeps its contents; only a missing one is made, empty.
    if (size == noFile) writeFile(path, {});
}

WebFileServices::OpenFile& WebFileServices::file(Handle handle, const CallSite& where) {
    const auto found = open_.find(handle);
    if (found == open_.end()) throw RuntimeError{ErrorCode::BadFileNameOrNumber, where};
    return found->second;
}

std::size_t WebFileServices::readAt(Handle handle, std::uint32_t offset,
                                    std::span<std::uint8_t> bytes, const CallSite& where) {
    const std::vector<std::uint8_t>& content = file(handle, where).bytes;
    // At or past the end nothing is read, and returning here keeps the subtraction below from
    // wrapping. With 10 bytes, a read of 4 at offset 8 gives 2.
    if (offset >= content.size()) return 0;
    const std::size_t count = std::min(bytes.size(), content.size() - offset);
    std::memcpy(bytes.data(), content.data() + offset, count);
    return count;
}

std::size_t WebFileServices::writeAt(Handle handle, std::uint32_t offset,
                                     std::span<const std::uint8_t> bytes, const CallSite& where) {
    OpenFile& open = file(handle, where);
    const std::size_t end = std::size_t{offset} + bytes.size();
    // Writing past the end grows the copy and zero-fills the gap: 4 bytes at offset 12 of a
    // 10-byte file make it 16 long, with bytes 10 and 11 zero.
    if (open.bytes.size() < end) open.bytes.resize(end);
    std::memcpy(open.bytes.data() + offset, bytes.data(), bytes.size());
    open.written = true;
    return bytes.size();
}

void WebFileServices::close(Handle handle, const CallSite& where) {
    const OpenFile& open = file(handle, where);
    // The store comes before the erase because `open` refers into the map entry. A file that was
    // only read costs no write.
    if (open.written) writeFile(open.path, open.bytes);
    open_.erase(handle);
}

std::string WebFileServices::currentDirectory(const CallSite& /*where*/) {
    return driveFolder;
}

std::vector<std::string> WebFileServices::spellingsIgnoringCase(const std::string& directory,
                                                                const std::string& name) {
    std::string found(4096, '\0');
    quildot_page_file_spellings(directory.c_str(), name.c_str(), found.data(),
                                static_cast<int>(found.size()));
    found.resize(std::strlen(found.c_str()));
    std::vector<std::string> spellings;
    for (std::size_t start = 0; start < found.size();) {
        // The last name has no newline after it, so npos is cut to the size and the next start
        // passes the end. An empty answer gives an empty list.
        const std::size_t end = std::min(found.find('\n', start), found.size());
        spellings.push_back(found.substr(start, end - start));
        start = end + 1;
    }
    return spellings;
}

} // namespace quildot::web
