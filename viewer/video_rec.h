#pragma once
// Forwarding header kept while two window files still include the old name; the
// recorder library's client lives in viewer/video_rec_client.h.
#include "viewer/video_rec_client.h"
