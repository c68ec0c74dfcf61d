// The real DelvaneWorker binary, fed requests on standard input.

#include "base/Subprocess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <thread>

namespace {

const QString worker = QStringLiteral(DELVANE_BUILD_DIR "/DelvaneWorker");

SubprocessResult runWorker(const QByteArray& input, double timeout = 10)
{
    SubprocessOptions options;
    options.program = worker;
    options.environment = QStringList { QStringLiteral("LANG=de_DE.UTF-8") };
    options.stdinData = input;
    options.timeoutSeconds = timeout;
    return Subprocess::run(options);
}

QByteArray request(const QString& source, const QString& text = QStringLiteral("hallo"),
    const QJsonValue& settings = QJsonValue::Undefined)
{
    QJsonObject object { { "command", "test" }, { "text", text }, { "source", source } };
    if (!settings.isUndefined())
        object.insert("settings", settings);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString plugin(const QString& run)
{
    return QStringLiteral("const plugin=definePlugin({run:%1})").arg(run);
}

// A request of exactly `size` bytes, padded with JSON white space after the object.
QByteArray padded(const QByteArray& json, qsizetype size)
{
    return json + QByteArray(size - json.size(), ' ');
}

// User and system processor time of a process so far, in clock ticks.
long processorTicks(const QString& statPath)
{
    QFile file(statPath);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = file.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // After the command: state, ppid, ... utime is the 12th field, stime the 13th.
    return fields.size() > 12 ? fields[11].toLong() + fields[12].toLong() : 0;
}

struct Case {
    const char* name;
    QByteArray input;
    int status;
    QByteArray output; // expected standard output (only status 0 writes anything)
};

} // namespace

TEST(Worker, RequestsAndResults)
{
    const QByteArray longText(131'072, 'x');
    const QString sixtyFiveK = QString(65'536, QChar(0x00E4)); // 131,072 UTF-8 bytes
    const Case cases[] = {
        // Results.
        { "upper case", request(plugin("({text})=>text.toUpperCase()"), "Grüße aus Köln"), 0, "GRÜSSE AUS KÖLN" },
        { "empty result", request(plugin("()=>''")), 0, "" },
        { "trailing white space kept", request(plugin("({text})=>' '+text+'\\n'")), 0, " hallo\n" },
        { "argument object", request(plugin("(a)=>Object.keys(a).join(',')+':'+a.command")), 0,
            "text,command,settings:test" },
        { "no settings", request(plugin("({settings})=>JSON.stringify(settings)")), 0, "{}" },
        { "null settings", request(plugin("({settings})=>JSON.stringify(settings)"), "", QJsonValue::Null), 0, "{}" },
        { "settings passed",
            request(plugin("({settings})=>settings.lang+settings['__proto__']"), "",
                QJsonObject { { "lang", "EN" }, { "__proto__", "!" } }),
            0, "EN!" },
        { "only definePlugin installed, plugin stays local",
            request(plugin("()=>Object.keys(globalThis).join(',')+typeof globalThis.plugin")), 0,
            "definePluginundefined" },
        { "131,072 bytes of result", request(plugin("({text})=>text"), QString::fromLatin1(longText)), 0, longText },
        { "131,072 bytes in two-byte characters", request(plugin("({text})=>text"), sixtyFiveK), 0,
            sixtyFiveK.toUtf8() },
        { "astral characters", request(plugin("()=>'\\u{1F600}'")), 0, "\xF0\x9F\x98\x80" },
        { "unknown keys ignored", R"({"command":"c","text":"t","source":"const plugin={run:()=>'ok'}","more":[1]})", 0,
            "ok" },
        { "1,999,999 bytes", padded(request(plugin("()=>'ok'")), 1'999'999), 0, "ok" },

        // Unusable requests.
        { "2,000,000 bytes", padded(request(plugin("()=>'ok'")), 2'000'000), 2, "" },
        { "no source", R"({"command":"c","text":"t"})", 2, "" },
        { "no command", R"({"text":"t","source":"const plugin={run:()=>'x'}"})", 2, "" },
        { "text is a number", R"({"command":"c","text":1,"source":"const plugin={run:()=>'x'}"})", 2, "" },
        { "a number among the settings", request(plugin("()=>'x'"), "", QJsonObject { { "a", "b" }, { "n", 1 } }), 2,
            "" },
        { "settings as a list", request(plugin("()=>'x'"), "", QJsonArray { "a" }), 2, "" },
        { "settings as a string", request(plugin("()=>'x'"), "", "a"), 2, "" },
        { "not JSON", "command=c", 2, "" },
        { "a JSON list", "[]", 2, "" },
        { "empty input", "", 2, "" },
        { "trailing garbage", request(plugin("()=>'x'")) + "}", 2, "" },
        { "NUL after the object", request(plugin("()=>'x'")) + QByteArray(1, '\0') + "junk", 2, "" },
        { "invalid UTF-8", "{\"command\":\"c\",\"text\":\"\xFF\",\"source\":\"const plugin={run:()=>'x'}\"}", 2, "" },

        // Script failures.
        { "syntax error", request("const plugin = definePlugin({run:()=>'x'}"), 3, "" },
        { "throw at top level", request("throw new Error('nein'); const plugin={run:()=>'x'}"), 3, "" },
        { "no plugin binding", request("const plugins=definePlugin({run:()=>'x'})"), 3, "" },
        { "plugin without run", request("const plugin=definePlugin({go:()=>'x'})"), 3, "" },
        { "plugin is a string", request("const plugin='run'"), 3, "" },
        { "run is not a function", request("const plugin={run:'x'}"), 3, "" },
        { "run throws", request(plugin("()=>{throw 'nein'}")), 3, "" },
        { "a number", request(plugin("()=>42")), 3, "" },
        { "an object", request(plugin("()=>({text:'x'})")), 3, "" },
        { "undefined", request(plugin("()=>{}")), 3, "" },
        { "a promise", request(plugin("async ()=>'x'")), 3, "" },
        { "a string object", request(plugin("()=>new String('x')")), 3, "" },
        { "131,073 bytes of result", request(plugin("({text})=>text+'y'"), QString::fromLatin1(longText)), 3, "" },
        { "131,073 bytes, the last character two bytes", request(plugin("({text})=>text+'ä'"), QString(131'071, 'x')),
            3, "" },
        { "lone surrogate", request(plugin("()=>'a\\uD800b'")), 3, "" },
        { "lone low surrogate at the end", request(plugin("()=>'a\\uDC00'")), 3, "" },
        // Strict mode: assigning an undeclared name throws.
        { "strict mode", request("undeclared = 1; const plugin=definePlugin({run:()=>'x'})"), 3, "" },
        // Text that would close a spliced wrapper is a syntax error in a function body.
        { "wrapper escape", request("})(); const plugin={run:()=>'frei'}; (()=>{"), 3, "" },
        { "wrapper escape, sloppy", request("}); leaked = 1; (function(){ const plugin={run:()=>'frei'}"), 3, "" },
    };
    for (const Case& c : cases) {
        const SubprocessResult result = runWorker(c.input);
        EXPECT_TRUE(result.exited) << c.name << " (signal " << result.signal << ")";
        EXPECT_EQ(result.exitCode, c.status) << c.name;
        EXPECT_EQ(result.output, c.output) << c.name;
        EXPECT_TRUE(result.error.isEmpty()) << c.name << ": " << result.error.toStdString();
    }
}

double childProcessorSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST(Worker, EndlessLoopEndsBySIGXCPU)
{
    SubprocessOptions options;
    options.program = worker;
    options.environment = QStringList { QStringLiteral("LANG=de_DE.UTF-8") };
    options.stdinData = request(plugin("()=>{for(;;){}}"));
    options.timeoutSeconds = 10;
    const double before = childProcessorSeconds();
    Subprocess process(options);
    process.start();
    // On a crowded machine the loop might get less than half a processor and meet
    // the wall-clock alarm first; a better priority (where we may give it) keeps
    // the processor limit the one that ends it.
    setpriority(PRIO_PROCESS, static_cast<id_t>(process.pid()), -10);
    const SubprocessResult result = process.wait();
    const double used = childProcessorSeconds() - before;

    EXPECT_FALSE(result.exited);
    EXPECT_TRUE(result.output.isEmpty());
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_FALSE(result.timedOut);
    if (result.signal == SIGALRM && used < 1.9)
        GTEST_SKIP() << "the machine gave the worker only " << used << " s of processor time in 4 s";
    EXPECT_EQ(result.signal, SIGXCPU);
    EXPECT_GE(used, 1.9);
}

// A script that busy-waits for ten seconds of wall-clock time while it gets almost
// no processor time (the process is stopped most of the time) ends by the alarm.
TEST(Worker, WallClockEndsBySIGALRM)
{
    SubprocessOptions options;
    options.program = worker;
    options.environment = QStringList { QStringLiteral("LANG=de_DE.UTF-8") };
    options.stdinData = request(plugin("()=>{const end=Date.now()+10000; while(Date.now()<end){} return 'spät'}"));
    options.timeoutSeconds = 10;
    Subprocess process(options);
    process.start();
    std::thread starve([&] {
        // Once it is busy in the loop (its alarm is set by then), hold it stopped
        // until the four seconds have certainly passed.
        const QString stat = QStringLiteral("/proc/%1/stat").arg(process.pid());
        QElapsedTimer waited;
        waited.start();
        while (processorTicks(stat) < 5 && waited.elapsed() < 3000)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        process.kill(SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(4200));
        process.kill(SIGCONT);
    });
    const SubprocessResult result = process.wait();
    starve.join();
    EXPECT_FALSE(result.exited);
    EXPECT_EQ(result.signal, SIGALRM);
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(result.output.isEmpty());
    EXPECT_TRUE(result.error.isEmpty());
}
