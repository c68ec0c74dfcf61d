#include "base/BoundedFile.h"

#include "base/UniqueFd.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

QString systemText(int code)
{
    // The program speaks German whatever the locale; what a file or process
    // operation meets most is said here, anything rarer in the system's words.
    struct Text {
        int code;
        const char* text;
    };
    static constexpr Text texts[] = {
        { EPERM, "Die Operation ist nicht erlaubt" },
        { ENOENT, "Datei oder Verzeichnis nicht gefunden" },
        { EIO, "Eingabe-/Ausgabefehler" },
        { E2BIG, "Die Argumentliste ist zu lang" },
        { ENOEXEC, "Fehler im Format der ausführbaren Datei" },
        { EAGAIN, "Die Ressource ist zur Zeit nicht verfügbar" },
        { ENOMEM, "Nicht genügend Hauptspeicher verfügbar" },
        { EACCES, "Keine Berechtigung" },
        { EBUSY, "Das Gerät oder die Ressource ist belegt" },
        { EEXIST, "Die Datei existiert bereits" },
        { EXDEV, "Ungültiger Link über Gerätegrenzen hinweg" },
        { ENOTDIR, "Ist kein Verzeichnis" },
        { EISDIR, "Ist ein Verzeichnis" },
        { EINVAL, "Das Argument ist ungültig" },
        { ENFILE, "Zu viele offene Dateien im System" },
        { EMFILE, "Zu viele offene Dateien" },
        { ETXTBSY, "Die Programmdatei ist in Benutzung" },
        { EFBIG, "Datei zu groß" },
        { ENOSPC, "Kein Speicherplatz mehr auf dem Gerät" },
        { EROFS, "Das Dateisystem ist nur lesbar" },
        { EMLINK, "Zu viele Links" },
        { EPIPE, "Die Gegenseite hat die Verbindung geschlossen" },
        { ENAMETOOLONG, "Der Dateiname ist zu lang" },
        { ENOTEMPTY, "Das Verzeichnis ist nicht leer" },
        { ELOOP, "Zu viele Ebenen aus symbolischen Links" },
        { ETIMEDOUT, "Zeitüberschreitung der Verbindung" },
        { ECONNREFUSED, "Verbindung verweigert" },
        { ESTALE, "Veralteter Dateizugriff" },
        { EDQUOT, "Das Speicherplatzkontingent ist überschritten" },
    };
    for (const Text& entry : texts)
        if (entry.code == code)
            return QString::fromUtf8(entry.text);
    return QString::fromLocal8Bit(std::generic_category().message(code).c_str());
}

BoundedFile BoundedFile::read(const QString& path, qint64 limit)
{
    const auto failed = [](Problem problem, int error = 0) {
        BoundedFile file;
        file.problem = problem;
        file.error = error;
        return file;
    };
    const QByteArray name = QFile::encodeName(path);
    UniqueFd fd;
    do {
        fd.reset(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    } while (!fd && errno == EINTR);
    if (!fd) {
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR)
            return failed(Problem::Missing, code);
        return failed(code == ELOOP ? Problem::Link : Problem::System, code);
    }
    struct stat info { };
    if (::fstat(fd.get(), &info) != 0)
        return failed(Problem::System, errno);
    if (!S_ISREG(info.st_mode))
        return failed(Problem::NotRegular);
    if (info.st_size < 0 || info.st_size > limit)
        return failed(Problem::TooLarge);

    const qint64 wanted = limit + 1;
    BoundedFile file;
    file.bytes.resize(std::min<qint64>(wanted, qint64(info.st_size) + 1));
    qint64 total = 0;
    while (total < wanted) {
        if (total == file.bytes.size())
            file.bytes.resize(std::min<qint64>(wanted, std::max<qint64>(file.bytes.size() * 2, 4096)));
        const ssize_t got = ::read(fd.get(), file.bytes.data() + total, size_t(file.bytes.size() - total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return failed(Problem::System, errno);
        }
        if (got == 0)
            break;
        total += got;
    }
    if (total > limit)
        return failed(Problem::Grew);
    file.bytes.truncate(total);
    return file;
}
