// What the host offered and the viewer could not take: a picture or sound in
// a format no decoder here knows (an AV1-only picture, say). The engine
// refuses just that part; the rest of the call goes on, and the operator reads
// why there is no picture instead of waiting on "Connection in progress...".

#include <QPointer>

#include "app/lang.h"
#include "app/main_thread.h"
#include "app/txtlog.h"
#include "ui/desktop_view.h"
#include "viewer/vrtc_win_viewer.h"

namespace orvane {

void TDesktopView::SetUpRefusedSections() {
    QPointer<TDesktopView> self(this);
    // Raised on the engine's thread once the answer exists.
    _client->OnSectionsRefused = [self](const IPeerPtr& peer,
                                        const std::vector<TRefusedSection>& refused) {
        std::string picture;
        for (const TRefusedSection& s : refused) {
            GF_Log("[TDesktopView.SectionsRefused] " + (peer ? peer->GetIdPeer() : std::string()) +
                       " offered no format this viewer takes, refused: " + DescribeRefused(s),
                   true);
            if (s.Kind == "video" && picture.empty()) {
                std::string codecs;
                for (const auto& c : s.Codecs)
                    codecs += (codecs.empty() ? "" : ", ") + c;
                picture = LF_TradStr(
                    "The remote picture cannot be shown: the host sends it as @1, which this "
                    "viewer cannot decode.",
                    {codecs.empty() ? std::string("?") : codecs});
            }
        }
        // An empty text takes back an earlier refusal: this offer's picture is taken.
        PostToMain([self, picture] {
            if (self && self->_viewer)
                self->_viewer->PictureRefused(picture);
        });
    };
}

}  // namespace orvane
