/*
 * Turns a command into a call on the main window and tells the caller whether it did. Plain
 * commands go to the click handlers; the On and Off forms set one play option through SetOption.
 */
#include "app/form_command.h"

#include "app/main_form.h"

namespace morunata {

namespace {

void SetOption(TMainForm& form, bool PlayOptions::*option, bool on)
{
    // The whole set is read, changed in one field and handed back, so the other options keep their
    // values.
    PlayOptions options = form.Play();
    options.*option = on;
    form.SetPlay(options);
}

} // namespace

bool ApplyFormCommand(Command command, TMainForm& form)
{
    switch (command) {
    case Command::Record:
        form.mnuRecordClick();
        return true;
    case Command::Play:
        form.mnuPlayClick();
        return true;
    case Command::Stop:
        form.mnuStopClick();
        return true;
    case Command::First:
        form.mnuFirstClick();
        return true;
    case Command::Last:
        form.mnuLastClick();
        return true;
    case Command::Reverse:
        form.mnuReverseClick();
        return true;
    case Command::ReverseOn:
    case Command::ReverseOff:
        // ReverseOn passes true and ReverseOff false, so a repeated command asks for the same
        // value again.
        SetOption(form, &PlayOptions::reverse, command == Command::ReverseOn);
        return true;
    case Command::Take:
        form.mnuTakeClick();
        return true;
    case Command::TakeOn:
    case Command::TakeOff:
        SetOption(form, &PlayOptions::take, command == Command::TakeOn);
        return true;
    case Command::Once:
        form.mnuOnceClick();
        return true;
    case Command::OnceOn:
    case Command::OnceOff:
        SetOption(form, &PlayOptions::once, command == Command::OnceOn);
        return true;
    case Command::Split:
        form.mnuSplitClick();
        return true;
    // The form is untouched here.
    default:
        return false;
    }
}

} // namespace morunata
