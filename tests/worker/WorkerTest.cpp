// The real DelvaneWorker binary, fed requests on standard input.

#include "base/Subprocess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DELVANE_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

const QString worker = QStringLiteral(DELVANE_BUILD_DIR "/DelvaneWorker");

SubprocessResult runWorker(const QByteArray& input, double timeout = 10)
{
    SubprocessOptions options;
    options.program = worker;
    options.environment = QStringList { QStringLiteral("LANG=de_DE.UTF-8") };
    options.stdinData = input;
    options.timeoutSeconds = timeout;
    options.watchMemory = true; // the memory tests read the worker's own peak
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
    // On a crowded machine the processor time reported for the ended child has
    // read up to a tenth below the limit that stopped it.
    EXPECT_GE(used, 1.75);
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

namespace {
double peakMiB(const SubprocessResult& result)
{
    return result.peakMemoryKiB / 1024.0;
}

bool failedWithoutOutput(const SubprocessResult& result)
{
    return !result.succeeded() && result.output.isEmpty() && result.error.isEmpty() && !result.timedOut;
}
} // namespace

// Scripts that allocate without end: each ends with status 3, and no worker ever
// holds 256 MiB. Each reaches the limit in a fraction of its two seconds of
// processor time (about half a second on a busy machine), so that it is the
// memory limit that ends it, also where a shared core makes every step dearer.
TEST(Worker, MemoryIsLimited)
{
#if defined(__SANITIZE_ADDRESS__) || defined(DELVANE_ADDRESS_SANITIZER)
    GTEST_SKIP() << "AddressSanitizer reserves the address space of its allocator at start, so a limit on the "
                    "address space cannot hold a worker built with it";
#endif
    const char* hungry[] = {
        "()=>{const a=[]; for(;;) a.push(new Float64Array(1<<20).fill(1))}",
        "()=>{const a=[]; for(;;) a.push(new Uint8Array(1<<16).fill(7))}",
        "()=>{const a=[]; for(;;){ try { a.push(new Uint8Array(1<<24).fill(2)) } catch(e){} }}",
        "()=>{const a=[]; for(;;) a.push({x:Math.random(), y:[1,2,3]})}",
        "()=>{const a=[]; let i=0; for(;;) a.push('abc'+(i++))}",
        "()=>{const m=new Map(); let i=0; for(;;) m.set(i++, 'v'+i)}",
        "()=>{const a=[]; for(;;) a.push('x'.repeat(1<<20)+Math.random())}",
        "()=>{let s='ab'; for(;;) s=s+s; }",
        // Every object a shape of its own: shapes live in a range the engine reserved at
        // start, what the objects hold does not.
        "()=>{const a=[]; let i=0; for(;;){ const o={}; o['k'+(i++)]=new Float64Array(128); a.push(o) }}",
        // Functions, each with its own source text.
        ("()=>{const a=[]; let i=0; const pad='/*'+'x'.repeat(1<<16)+'*/'; for(;;) a.push(new Function('return "
         "'+(i++)+pad))}"),
    };
    // A machine too busy to give the worker its share lets the four seconds of the
    // clock run out (the alarm) long before the two of processor time: such a run
    // says nothing of the memory limit, and it is made again.
    auto starved
        = [](const SubprocessResult& result) { return result.signal == SIGALRM && result.processorSeconds < 1.5; };
    QStringList undecided;
    for (const char* run : hungry) {
        SubprocessResult result = runWorker(request(plugin(run)));
        for (int again = 0; again < 8 && starved(result); ++again)
            result = runWorker(request(plugin(run)));
        if (starved(result)) {
            EXPECT_LT(peakMiB(result), 256) << run;
            undecided << QString::number(result.processorSeconds);
            continue;
        }
        EXPECT_TRUE(failedWithoutOutput(result)) << run << " status " << result.exitCode << " signal " << result.signal;
        // A failure status of its own, not the processor or wall-clock limit.
        EXPECT_TRUE(result.exited) << run << " signal " << result.signal;
        EXPECT_EQ(result.exitCode, 3) << run;
        EXPECT_GT(result.peakMemoryKiB, 0) << run;
        EXPECT_LT(peakMiB(result), 256) << run;
    }
    if (!undecided.isEmpty())
        GTEST_SKIP() << "the machine gave a worker only " << undecided.join(", ").toStdString()
                     << " s of processor time in 4 s, nine times over";
}

// A plug-in that needs a fair amount of memory for a while still gets its answer.
TEST(Worker, ModerateMemoryStillWorks)
{
    const SubprocessResult result = runWorker(request(plugin(
        "()=>{let n=0; for(let r=0;r<4;r++){ const a=[]; for(let i=0;i<150000;i++) a.push({x:i,y:'s'+i}); n+=a.length }"
        " const b=[]; for(let i=0;i<20;i++) b.push(new Float64Array(1<<17).fill(i)); return 'ok '+n+' '+b[19][5]}")));
    EXPECT_TRUE(result.succeeded()) << "status " << result.exitCode << " signal " << result.signal;
    EXPECT_EQ(result.output, QByteArray("ok 600000 19"));
}

// A long result is turned down by its length, before a byte of it is copied: a
// string built by doubling costs almost nothing until its characters are asked for.
TEST(Worker, HugeResultEndsQuicklyWithStatus3)
{
    // What a worker takes for a short answer (more under the sanitizers), and what
    // the long one may add: a copy of 2^25 characters alone needs 96 MiB.
    const SubprocessResult small = runWorker(request(plugin(QStringLiteral("()=>'x'"))));
    ASSERT_TRUE(small.succeeded());
    const double allowance = peakMiB(small) + 48;
    // Status 3 of its own, not the end by the processor or wall-clock limit.
    for (int doublings : { 29, 25 }) {
        const SubprocessResult result = runWorker(
            request(plugin(QStringLiteral("()=>{let s='x'; for(let i=0;i<%1;i++) s=s+s; return s}").arg(doublings))));
        EXPECT_TRUE(result.exited) << doublings << ": signal " << result.signal;
        EXPECT_EQ(result.exitCode, 3) << doublings;
        EXPECT_TRUE(result.output.isEmpty()) << doublings;
        EXPECT_LT(peakMiB(result), allowance) << doublings;
    }
}

// Descriptors the parent left open do not live on in the worker, and the worker
// is the first the kernel picks when memory runs out.
TEST(Worker, InheritedDescriptorsAreClosedAndTheOomKillerPicksItFirst)
{
    int held[2];
    ASSERT_EQ(::pipe(held), 0); // not close-on-exec: the worker inherits the writing end
    SubprocessOptions options;
    options.program = worker;
    options.environment = QStringList { QStringLiteral("LANG=de_DE.UTF-8") };
    options.stdinData = request(plugin("()=>{const end=Date.now()+1500; while(Date.now()<end){} return 'fertig'}"));
    options.timeoutSeconds = 10;
    Subprocess process(options);
    process.start();
    ::close(held[1]);

    // Once the worker has closed its copy (first thing at its start), the reading
    // end sees the end, long before the script's 1.5 s are over; a machine under
    // load may take a while to start the program at all.
    pollfd end { held[0], POLLIN, 0 };
    EXPECT_EQ(::poll(&end, 1, 4000), 1);
    char byte;
    EXPECT_EQ(::read(held[0], &byte, 1), 0);
    // The score is raised right after the descriptors are closed.
    QByteArray adjusted;
    QElapsedTimer waited;
    waited.start();
    do {
        QFile score(QStringLiteral("/proc/%1/oom_score_adj").arg(process.pid()));
        ASSERT_TRUE(score.open(QIODevice::ReadOnly));
        adjusted = score.readAll().trimmed();
    } while (adjusted != "1000" && waited.elapsed() < 20000);
    EXPECT_EQ(adjusted, "1000");
    ::close(held[0]);

    const SubprocessResult result = process.wait();
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.output, QByteArray("fertig"));
}
