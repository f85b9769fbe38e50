// The session's one way out: the parent hears of the end, the recording and
// the background work stop, the operator may leave a note or close the ticket,
// the call closes (under a watchdog) and the process ends.

#include <thread>

#include "app/cmdline.h"
#include "app/process.h"
#include "app/settings.h"
#include "app/txtlog.h"
#include "pipe/pipe_messages.h"
#include "ui/ui_log_lines.h"
#include "ui/viewer_session.h"
#include "viewer/video_rec_client.h"

namespace orvane {

void TViewerSession::CloseWithoutQuestions() {
    // `_noQuestions` skips the ticket question later on. With `notify` and `forceNotes` both false
    // there is no close confirmation and no note prompt either.
    _noQuestions = true;
    CloseConnectionAndApp(false, false, false, false, false, false, {});
}

void TViewerSession::CloseRequested() {
    // The operator is asked to confirm only when GV_ConfirmClosing is set.
    CloseConnectionAndApp(GV_ConfirmClosing, false, false, false, false, false, {});
}

void TViewerSession::CloseConnectionAndApp(bool notify, bool toRevertConnection, bool forceNotes,
                                           bool allowRemoteControl, bool allowFileSharing,
                                           bool shareClipboard,
                                           const std::vector<std::string>& monitorList) {
    // `_closing` makes the close path run once. Any later request returns at once.
    if (_closing)
        return;
    // A declined confirmation returns before `_closing` is set, so closing can be requested again
    // later.
    if (notify && !_window->Confirm("Close connection", "Close the remote connection ?"))
        return;
    _closing = true;
    try {
        if (GV_Customize)
            _window->SaveGeometry();
        // The recording ends before the parent hears of the end; its folder is not opened then.
        if (_viewer->IsRecording()) {
            _viewer->StopRecording();
            emit recordingChanged(false);
        }
        const std::string sessionId = _viewer->SessionId();
        // Without a session id the reported duration is 0 seconds.
        const int64_t seconds = sessionId.empty() ? 0 : _viewer->ConnectionSeconds();
        GF_Log(ui_lines::kNotifyDisconnect + sessionId + " " + std::to_string(seconds));
        // This waits up to kDisToHostAckWait for the parent to acknowledge the end before the
        // background work stops.
        _pipe->SendAndWaitForActionDone(
            pipemsg::DisconnectedFromHost(GV_IdHost, seconds, sessionId), kDisToHostAckWait);
        // The background work stops before the call closes.
        StopThreads();
        ReleaseSharedScreenshot();
        // A note is asked for when prompting is on, a session id exists and either the close was
        // confirmed or notes are forced. For example, SwitchConnection passes forceNotes true, so
        // the note is asked even though it passes notify false.
        if (GV_PromptForNote && !sessionId.empty() && (notify || forceNotes)) {
            AskForSessionNote(sessionId);
        } else if (!GV_IdTicket.empty() && !_noQuestions) {
            // With a ticket and no note to ask for, the operator may close the ticket.
            if (_window->Confirm("Ticket status", "Mark the ticket as resolved?"))
                _pipe->TryToSendToClient(pipemsg::TicketSolved());
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        // Destroying the duration thread ends it before the recorder wrapper is finalized.
        _durationThread.reset();
        TVideoRecClass::FinalizeWrapper();
        if (toRevertConnection) {
            GF_Log("[TDesktopView.CloseConnectionAndApp] SendRevertConnection ");
            _pipe->SendRevertConnection(allowRemoteControl, allowFileSharing, shareClipboard,
                                        monitorList);
        }
        // The window is hidden and the parent is asked to come to the front. Pending output is
        // then flushed for up to 1 s so these messages leave before the process halts.
        _window->HideWindow();
        _pipe->SendGoInForeground();
        _pipe->FlushOutput(std::chrono::milliseconds(1000));
        // Closing the call must not hang the exit.
        TWatchdog closeWatchdog(kCloseWatchdogTimeout, [] { return false; });
        closeWatchdog.Start();
        const std::string id = _viewer->GetID();
        const ViewerStatus status = _viewer->Status();
        if (status == Disconnected) {
            GF_Log("[TDesktopView.CloseConnectionAndApp] Is disconnected ");
        } else if (_control && !id.empty()) {
            // The host is told of the close only in these live statuses. In any other status the
            // call is closed without telling it.
            const bool notifyHost = status == Connecting || status == Connected ||
                                    status == Freezed || status == RDPMinimized ||
                                    status == TryToReconnect || status == ChangingScreen;
            if (notifyHost)
                _viewer->SetStatus(Disconnecting);
            _control->CloseViewerCall(id, notifyHost);
        }
        closeWatchdog.Stop();
    } catch (const std::exception& e) {
        GF_Log(std::string("[TDesktopView.CloseConnectionAndApp] force exit for EX ") + e.what(),
               true);
    }
    // Reached after success and after any caught exception, so the process ends either way.
    GF_HaltProcess();
}

void TViewerSession::AskForSessionNote(const std::string& sessionId) {
    // The window stays busy for the whole note dialog. The callback lets the dialog itself send
    // the disable-note request.
    _window->SetBusy(true);
    try {
        const THostPC& host = _viewer->HostPC();
        const std::string hostText = host.pcname + " (" + GF_FormatId(GV_IdHost) + ")";
        const TSessionNoteAnswer answer = _window->AskSessionNote(
            hostText, sessionId, !GV_IdTicket.empty(), [this] { DisablePromptForNote(); });
        if (answer.disableNote)
            DisablePromptForNote();
        if (!answer.note.empty()) {
            GF_Log("[TDesktopView.CloseConnectionAndApp] AddNoteToSession " + sessionId);
            const bool acked = _pipe->SendAndWaitForActionDone(
                pipemsg::AddNote(GV_IdHost, sessionId, answer.note, answer.ticketSolved),
                kAddNoteAckWait);
            // Busy is lifted while the result message is shown and set again afterwards, until the
            // final SetBusy(false).
            _window->SetBusy(false);
            // Success is reported only when the parent acknowledged in time and GV_NoteSuccess is
            // set. Every other case shows the error warning.
            if (acked && GV_NoteSuccess)
                _window->Inform("Success", "The note has been added successfully!");
            else
                _window->Warn("Alert", "An error occurred while inserting a note");
            _window->SetBusy(true);
        }
    } catch (const std::exception& e) {
        GF_Log(std::string("[TDesktopView.CloseButton_DWClick] GV_PromptForNote EX ") + e.what(),
               true);
    }
    _window->SetBusy(false);
}

void TViewerSession::DisablePromptForNote() {
    // DisableNote is sent at most once per session, even if both the dialog's callback and
    // `answer.disableNote` ask for it.
    if (_noteDisabledSent)
        return;
    _noteDisabledSent = true;
    _pipe->TryToSendToClient(pipemsg::DisableNote());
}

}  // namespace orvane
