#pragma once

#include <QString>

#include <functional>

class Model;
struct Job;
struct Record;

// Whether a job's output names a picture the program may open by itself: an
// existing regular image file whose resolved path lies inside the pictures folder
// of Delvane. The output comes from a script, so ".." or a link must not lead the
// open anywhere else.
bool openableImage(const QString& path);

// The background jobs of this run and the input pages whose text runs as one: the
// bodies of the model's members job, displayJob, codexImage and imagePrompt.
// Main thread.
class Jobs {
public:
    // Puts a running job at the front of the list, opens the "jobs" page and runs
    // `work` off the main thread; its end is announced with a toast.
    static void run(Model& model, const QString& title, bool image, std::function<QString()> work);
    // A running job says so; a finished image opens; any other job shows its result page.
    static void display(Model& model, const Job& job);
    // The input page that generates an image with a Codex profile's model.
    static void codexImage(Model& m, const Record& profile, const Record& model);
    // The input page that generates an image with Gemini's model of the setting "model".
    static void imagePrompt(Model& m);
};
