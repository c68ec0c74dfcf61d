/*
 * Plays the controller from a table of keys, held either in memory or in a text file. Each call
 * hands the record to answer(), which changes the table and fills in the output. With a file,
 * withLockedTable wraps that step: it opens, locks, reads, parses, changes and rewrites the file,
 * so separate processes take turns on one state. parse() and text() must therefore stay matched,
 * because whatever one does not keep or the other does not write is lost at the next call.
 */
#include "fans/SimSmc.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The answer of the simulated controller to one record.
void answer(SimTable& table, const SmcKeyRecord& input, SmcKeyRecord& output, int& code)
{
    // Counted before anything can refuse the record, so unknown keys and failed writes count as
    // calls too.
    ++table.calls;
    code = 0;
    SimKey* key = table.find(smc::text(input.key));
    // A key with a write code fails the call itself: output stays as it came, the value is kept
    // and the write is not counted. Reads of the same key still work.
    if (input.command == smc::writeBytes && key && key->writeCode != 0) {
        code = key->writeCode;
        return;
    }
    if (!key) {
        output.result = smc::keyNotFound;
        return;
    }
    switch (input.command) {
    case smc::readInfo:
        output.result = key->result;
        if (key->result == 0) {
            output.dataSize = key->size;
            output.dataType = key->type;
        }
        return;
    case smc::readBytes:
        output.result = key->result;
        if (key->result != 0)
            return;
        // Other types match neither branch, which leaves the data bytes as the caller passed them.
        if (key->type == smc::ui8) {
            output.bytes[0] = std::uint8_t(key->value);
        } else if (key->type == smc::flt) {
            const float value = float(key->value);
            std::memcpy(output.bytes, &value, sizeof value);
        }
        return;
    case smc::writeBytes: {
        // Taken from the type and not from key->size, so a table line with size=8 changes what
        // readInfo reports while a "flt " write must still bring 4 bytes.
        const std::uint32_t natural = key->type == smc::ui8 ? 1 : 4;
        if (input.dataSize != natural) {
            output.result = 0x86;
            return;
        }
        ++table.writes;
        // The write is already counted here, so a frozen key looks successful to the caller. With
        // sticky=1 on a mode of 0, writing 1 is stored, and a later 0 is then ignored.
        if (key->frozen || (key->sticky && key->value == *key->sticky))
            return;
        if (key->type == smc::ui8) {
            key->value = input.bytes[0];
        } else {
            float value = 0;
            std::memcpy(&value, input.bytes, sizeof value);
            key->value = value;
        }
        return;
    }
    default:
        output.result = 0x82;
    }
}

// The whole text must be a number: from_chars stops at the first character it cannot use, so "12x"
// or empty text gives none.
std::optional<double> number(const std::string& text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at != end)
        return std::nullopt;
    return value;
}

// Takes decimal or 0x-prefixed text. The wide type matters for codes such as 0xE00002C2, which is
// 3758097090 and would not fit a 32-bit int.
std::optional<long long> integer(const std::string& text)
{
    long long value = 0;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* begin = text.data() + (hex ? 2 : 0);
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(begin, end, value, hex ? 16 : 10);
    if (error != std::errc() || at != end || begin == end)
        return std::nullopt;
    return value;
}

std::string typeName(std::uint32_t type)
{
    std::string name = smc::text(type);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

// Nine significant digits are enough to bring any float value back unchanged after a write and a
// read, and whole speeds stay short: 5779 is written as "5779".
std::string number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// Reads the whole file from the start.
std::optional<std::string> readAll(int fd)
{
    std::string text;
    char buffer[4096];
    off_t at = 0;
    for (;;) {
        // Reading by offset keeps the loop independent of the descriptor's file position.
        const ssize_t got = pread(fd, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return text;
        text.append(buffer, std::size_t(got));
        at += got;
        // A file of more than 1 MiB (1048576 bytes) is refused, which bounds the memory a wrong
        // path can take.
        if (text.size() > (1u << 20))
            return std::nullopt;
    }
}

bool writeAll(int fd, const std::string& text)
{
    // Emptied first, or a shorter new text would leave the tail of the old one behind it.
    if (ftruncate(fd, 0) != 0)
        return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = pwrite(fd, text.data() + done, text.size() - done, off_t(done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += std::size_t(put);
    }
    return true;
}

// The file's table, changed by `change` under an exclusive lock and written back.
bool withLockedTable(const std::string& path, const std::function<void(SimTable&)>& change)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool done = false;
    // Waits until any other holder lets go. The lock spans reading and writing, so two processes
    // cannot both start from the same old table and lose a change; closing the descriptor releases
    // it. If the text cannot be read or parsed, change is not run and the file stays as it was.
    if (flock(fd, LOCK_EX) == 0) {
        if (const std::optional<std::string> text = readAll(fd)) {
            if (std::optional<SimTable> table = SimTable::parse(*text)) {
                change(*table);
                done = writeAll(fd, table->text());
            }
        }
    }
    ::close(fd);
    return done;
}

} // namespace

// The first key of that name wins if a table lists it twice. The pointer goes into the vector, so
// adding a key may invalidate it.
SimKey* SimTable::find(const std::string& name)
{
    for (SimKey& key : keys)
        if (key.name == name)
            return &key;
    return nullptr;
}

void SimTable::set(const std::string& name, const char* type, double value)
{
    // An existing key keeps its type, size and options; the type argument matters only when the
    // key is added.
    if (SimKey* key = find(name)) {
        key->value = value;
        return;
    }
    SimKey key;
    key.name = name;
    key.type = smc::code(type);
    key.size = key.type == smc::ui8 ? 1 : 4;
    key.value = value;
    keys.push_back(key);
}

// Strict on purpose of the format: an unknown word, option or malformed number gives up the whole
// table instead of skipping a line. Blank lines and # lines are passed over and not stored, so
// they are gone once the table is written back.
std::optional<SimTable> SimTable::parse(const std::string& text)
{
    SimTable table;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#')
            continue;
        if (word == "model") {
            // Takes the rest of the line, so a model name may contain spaces.
            std::getline(words >> std::ws, table.model);
            continue;
        }
        if (word == "calls" || word == "writes") {
            std::string count;
            words >> count;
            const std::optional<long long> value = integer(count);
            if (!value)
                return std::nullopt;
            (word == "calls" ? table.calls : table.writes) = long(*value);
            continue;
        }
        if (word != "key")
            return std::nullopt;
        SimKey key;
        std::string type, value;
        if (!(words >> key.name >> type >> value) || key.name.size() != 4 || type.size() > 4)
            return std::nullopt;
        key.type = smc::code(type);
        // The default comes before the options are read, so that size= can replace it.
        key.size = key.type == smc::ui8 ? 1 : 4;
        const std::optional<double> parsed = number(value);
        if (!parsed)
            return std::nullopt;
        key.value = *parsed;
        while (words >> word) {
            const std::size_t equals = word.find('=');
            const std::string option = word.substr(0, equals);
            // An option without "=" gets an empty setting, which only frozen accepts; "sticky" or
            // "size" alone makes the table invalid.
            const std::string setting = equals == std::string::npos ? std::string() : word.substr(equals + 1);
            if (option == "frozen") {
                key.frozen = true;
                continue;
            }
            if (option == "sticky") {
                key.sticky = number(setting);
                if (!key.sticky)
                    return std::nullopt;
                continue;
            }
            // For rc the number passes through 32 unsigned bits into an int, so 0xE00002C2 becomes
            // the same negative value that the int return codes have.
            const std::optional<long long> amount = integer(setting);
            if (!amount)
                return std::nullopt;
            if (option == "size")
                key.size = std::uint32_t(*amount);
            else if (option == "result")
                key.result = std::uint8_t(*amount);
            else if (option == "rc")
                key.writeCode = int(std::uint32_t(*amount));
            else
                return std::nullopt;
        }
        table.keys.push_back(key);
    }
    return table;
}

// Options appear only where they differ from what parse() assumes, so a plain key stays a short
// line and reading the text back gives the same key.
std::string SimTable::text() const
{
    std::string text;
    if (!model.empty())
        text += "model " + model + "\n";
    for (const SimKey& key : keys) {
        text += "key " + key.name + " " + typeName(key.type) + " " + number(key.value);
        const std::uint32_t natural = key.type == smc::ui8 ? 1 : 4;
        if (key.size != natural)
            text += " size=" + std::to_string(key.size);
        if (key.result != 0)
            text += " result=" + std::to_string(key.result);
        if (key.writeCode != 0) {
            char code[16];
            // Printed as unsigned so that a negative code comes out as its eight hexadecimal
            // digits, which integer() reads back.
            std::snprintf(code, sizeof code, "0x%X", unsigned(key.writeCode));
            text += std::string(" rc=") + code;
        }
        if (key.frozen)
            text += " frozen";
        if (key.sticky)
            text += " sticky=" + number(*key.sticky);
        text += "\n";
    }
    text += "calls " + std::to_string(calls) + "\nwrites " + std::to_string(writes) + "\n";
    return text;
}

SimTable SimTable::twoFans()
{
    SimTable table;
    table.model = "MacBookPro18,3";
    table.set("FNum", "ui8 ", 2);
    table.set("F0Md", "ui8 ", 0);
    table.set("F0Mx", "flt ", 5779);
    table.set("F0Ac", "flt ", 1200);
    table.set("F0Tg", "flt ", 1230);
    table.set("F1Md", "ui8 ", 0);
    table.set("F1Mx", "flt ", 6241);
    table.set("F1Ac", "flt ", 2400);
    table.set("F1Tg", "flt ", 2410);
    return table;
}

// With a table in memory no file or lock is involved, and changes last as long as the object.
SimSmc::SimSmc(SimTable table)
    : memory_(std::move(table))
{
}

// The no-op change runs the full cycle, so the file must be writable as well as readable, and it
// is rewritten once here. memory_ stays empty, which is what sends later calls to the file.
std::unique_ptr<SimSmc> SimSmc::open(const std::string& path)
{
    if (path.empty())
        return nullptr;
    // The service exists when its table can be read.
    if (!withLockedTable(path, [](SimTable&) {}))
        return nullptr;
    std::unique_ptr<SimSmc> smc(new SimSmc());
    smc->path_ = path;
    return smc;
}

int SimSmc::call(const SmcKeyRecord& input, SmcKeyRecord& output, std::size_t& outputSize)
{
    int code = smc::ioError;
    outputSize = sizeof(SmcKeyRecord);
    if (memory_) {
        answer(*memory_, input, output, code);
        return code;
    }
    // If the table cannot be written back, the call reports an I/O error even though output may
    // already be filled in.
    if (!withLockedTable(path_, [&](SimTable& table) { answer(table, input, output, code); }))
        return smc::ioError;
    return code;
}

std::string SimSmc::model()
{
    return table().model;
}

// Returns a copy, so changing it does not affect the controller. A file that cannot be processed
// gives an empty table, and model() then returns an empty name.
SimTable SimSmc::table()
{
    if (memory_)
        return *memory_;
    SimTable copy;
    withLockedTable(path_, [&copy](SimTable& table) { copy = table; });
    return copy;
}

// The change runs while the lock is held. It must not use the same file through SimSmc, because
// that opens the file anew and would wait forever for this lock.
bool SimSmc::edit(const std::string& path, const std::function<void(SimTable&)>& change)
{
    return withLockedTable(path, change);
}
