// "Save Results As Text File" and "Save As Comma Delimited": the same dialog,
// question and busy pointer, two formats.
#include <algorithm>
#include <exception>
#include <optional>

#include "platform/filesystem.h"
#include "results/results_commands.h"

namespace vlmk {

void ResultsCommands::PushButton6_Click() { save(Format::Text); }

void ResultsCommands::PushButton1_Click() { save(Format::CommaDelimited); }

void ResultsCommands::save(Format format) {
    const bool text = format == Format::Text;
    Procedure proc(host_.reporter, text ? kPushButton6Location : kPushButton1Location);
    // The steps of each format that write and that complete the file.
    const int writeStep = text ? 136 : 140;
    const int completeStep = text ? 140 : 142;
    const int pointerStep = text ? 142 : 144;

    // The host's save dialog is Qt's own, without a built-in overwrite
    // prompt and without a default extension (the options of step 108).
    FileDialogRequest request;
    std::optional<std::string> chosen;
    std::string name;
    proc.step(106, [&] { request.fileName.clear(); });
    proc.step(110, [&] { request.title = kSaveTitle; });
    proc.step(112, [&] { request.filter = kSaveFilter; });
    proc.step(114, [&] { chosen = host_.dialogs.saveFile(request); });
    proc.step(116, [&] { name = chosen.value_or(std::string()); });
    if (proc.test(118, [&] { return name.empty(); })) return;
    Answer answer = Answer::No;
    if (proc.test(120, [&] { return PathExists(name); })) {
        proc.step(122, [&] {
            answer = host_.dialogs.message(kOverwriteQuestion + name + " ?", host_.appTitle,
                                           MessageButtons::YesNo, MessageIcon::None);
        });
    } else {
        proc.step(124, [&] { answer = Answer::Yes; });
    }
    if (proc.test(126, [&] { return answer != Answer::Yes; })) return;
    proc.step(128, [&] { host_.pointer.setMode(PointerMode::kBusy); });

    // The slot and the file are held from the open to the completion. A
    // failure to open, write or complete is reported once, at its step, and
    // ends the save: the old file stays as it was.
    std::optional<TextFileSlot::Lease> lease;
    std::optional<ResultFile> file;
    // A pipe or device that takes no more for a while holds the save, not
    // the window.
    ResultFileHooks hooks = settings_.fileHooks;
    if (!hooks.whileBlocked) hooks.whileBlocked = [this] { host_.events.yield(); };
    bool opened = proc.step(130, [&] {
        lease.emplace(host_.textFileSlot.take());
        file.emplace(name, hooks);
    });
    bool failed = !opened;
    auto write = [&](std::string_view bytes) {
        try {
            file->put(bytes);
        } catch (const std::exception& failure) {
            // The file's own failures and any other (no memory for the
            // block, an event-loop turn that threw) end the save alike.
            failed = true;
            proc.fail(writeStep, failure.what());
        }
    };
    if (!failed) {
        int count = 0;
        proc.step(132, [&] { count = host_.list.count(); });
        CommandPacer pacer(host_.events, settings_.yieldBudget);
        const std::string_view end = text ? std::string_view("\r\n") : std::string_view(",");
        // Rows are gathered into blocks of the writer's size, each written
        // whole. The comma-delimited line goes out as it grows too; either
        // file reaches the target's name only when complete.
        const std::size_t block = std::max<std::size_t>(settings_.fileHooks.blockSize, 1);
        std::string rows;
        rows.reserve(block + 4096);
        for (int r = 1; r <= count && !failed; ++r) {
            proc.step(134, [&] { pacer.tick(); });
            // Rows removed meanwhile ("Clear Results") end the loop here.
            if (r > host_.list.count()) break;
            const std::size_t mark = rows.size();
            if (proc.step(136, [&] { host_.list.appendTextAt(r, rows); })) {
                rows += end;
                if (rows.size() >= block) {
                    write(rows);
                    rows.clear();
                }
            } else {
                rows.resize(mark);  // a row that cannot be read adds nothing
            }
        }
        if (!failed) write(rows);
    }
    if (!failed && !text) write("\r\n");  // step 140
    if (!failed) {
        try {
            file->complete();
        } catch (const ResultFileFailure& failure) {
            // A copy into a file written in place that failed part-way
            // names the file that holds the rows.
            std::string description = failure.what();
            if (!failure.keptIn().empty()) {
                description += "; the results are kept in " + failure.keptIn();
            }
            proc.fail(failure.stage() == ResultFileStage::Write ? writeStep : completeStep,
                      description);
        } catch (const std::exception& failure) {
            proc.fail(writeStep, failure.what());
        }
    }
    file.reset();
    lease.reset();
    proc.step(pointerStep, [&] { host_.pointer.setMode(PointerMode::kDefault); });
}

}  // namespace vlmk
