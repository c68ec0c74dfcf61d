#pragma once

#include "platform/AudioInput.h"

#include <QList>

#include <memory>

// A capture of tests: it delivers what the test hands it, on the calling thread.
class SimAudioInput : public AudioInput {
public:
    std::optional<AudioFormat> format() override { return format_; }
    bool running() const override { return started_ && running_; }
    void start(std::function<void(const AudioBuffer&)> receive, std::function<void()> changed) override;
    void stop() override;

    // The device's format; none: no input device.
    void setFormat(std::optional<AudioFormat> format) { format_ = format; }
    // start() fails with this text; empty: it starts.
    void refuseStart(const QString& message) { refusal_ = message; }
    void setRunning(bool running) { running_ = running; }
    // What a started capture hands on; nothing when not started.
    void deliver(const AudioBuffer& buffer);
    void change();
    int starts() const { return starts_; }
    int stops() const { return stops_; }
    bool started() const { return started_; }

private:
    std::optional<AudioFormat> format_ = AudioFormat { 48000, 1, AudioFormat::Sample::float32, true };
    QString refusal_;
    bool running_ = true;
    bool started_ = false;
    int starts_ = 0;
    int stops_ = 0;
    std::function<void(const AudioBuffer&)> receive_;
    std::function<void()> changed_;
};

// Makes sim captures and keeps them for the test to drive, in the order made.
class SimAudioInputs : public AudioInputs {
public:
    std::unique_ptr<AudioInput> make() override;
    // Every capture made and not yet destroyed, oldest first.
    QList<SimAudioInput*> inputs() const;
    // The format the next captures report.
    void setFormat(std::optional<AudioFormat> format) { format_ = format; }

private:
    std::optional<AudioFormat> format_ = AudioFormat { 48000, 1, AudioFormat::Sample::float32, true };
    std::shared_ptr<QList<SimAudioInput*>> made_ = std::make_shared<QList<SimAudioInput*>>();
};

// The sim serving now; where another backend serves, a fresh sim takes its place
// until the next reset.
SimAudioInputs& simAudioInputs();
