// SPDX-License-Identifier: GPL-3.0-or-later
// The DOS box: a small command interpreter for DOS command lines and batch
// files. Internal commands: echo (echo. and echo off/on), rem, pause, cls,
// cd/chdir, dir, type, copy, del/erase, ren/rename, md/mkdir, rd/rmdir,
// call, if [not] exist / errorlevel / ==, exit and drive changes; "@" hides
// a batch line; %0 to %9 (and %* for all parameters) in batch files;
// redirection > >> < and pipes |. Any other first word is a program, found
// as the program starter finds it and waited for. Every file goes through
// the DOS view.
//
// Operators count only outside double quotes, and parameter text that a
// batch line takes in is never scanned for % again, so a file name brought
// in as an argument cannot turn into an operator or another parameter.
#pragma once

#include <string>
#include <vector>

namespace platform {

class DosBox {
  public:
    DosBox(int in = 0, int out = 1, int err = 2);

    // Runs one command line as typed at the prompt (no % parameters).
    void Run(const std::string& line);
    // Prompts with the current directory, runs each line read, until "exit"
    // or the end of the input.
    void Interactive();

    bool Exited() const { return exited_; }
    int ErrorLevel() const { return errorLevel_; }

  private:
    struct Io {
        int in, out, err;
    };
    struct Batch {
        std::vector<std::string> params;  // params[0] is the batch's own name
        bool chained = false;             // a batch started without call ends this one
    };
    struct Stage {
        std::string text;
        std::string in, out;
        bool append = false;
    };

    void RunLine(const std::string& line, const Io& io, Batch* batch);
    bool ParsePipeline(const std::string& line, std::vector<Stage>& stages) const;
    // Whether a stage would write a file that it reads.
    bool FeedsItself(const Stage& stage) const;
    void RunCommand(const std::string& text, const Io& io, Batch* batch);
    void RunProgram(const std::string& word, const std::string& rest, const Io& io, Batch* batch,
                    bool call);
    void RunBatch(const std::string& word, const std::string& host, const std::string& dosPath,
                  const std::string& rest, const Io& io);

    void Echo(const std::string& rest, const Io& io);
    void ChangeDirectory(const std::vector<std::string>& args, const Io& io);
    void Dir(const std::vector<std::string>& args, const Io& io);
    void Type(const std::vector<std::string>& args, const Io& io);
    void Copy(const std::vector<std::string>& args, const Io& io);
    void Concatenate(const std::string& sources, const std::string& target, const Io& io);
    void Delete(const std::vector<std::string>& args, const Io& io);
    void Rename(const std::vector<std::string>& args, const Io& io);
    void MakeDir(const std::vector<std::string>& args, const Io& io);
    void RemoveDir(const std::vector<std::string>& args, const Io& io);
    void If(const std::string& rest, const Io& io, Batch* batch);
    void Pause(const Io& io);

    void Say(const Io& io, const std::string& text) const;
    std::string Prompt() const;

    int in_, out_, err_;
    bool echoOn_ = true;
    bool exited_ = false;
    int errorLevel_ = 0;
    int batchDepth_ = 0;
};

// Applies a DOS wildcard target name to a source name, as copy and ren do:
// "*.BAK" on "REPORT.TXT" gives "REPORT.BAK", "?X*" on "ABC" gives "AXC".
std::string ApplyNamePattern(const std::string& pattern, const std::string& name);

}  // namespace platform
