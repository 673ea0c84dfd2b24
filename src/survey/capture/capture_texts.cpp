/*
 * Maps each CaptureText id to the exact text the window shows, from one constant table of id and
 * text pairs. captureText and isCaptureText both scan that table from its first row, so an id with
 * no row yields an empty view from the first and false from the second. recoveryQuestionText
 * builds on captureText, putting the count of recovered data points into the recovery question's
 * placeholder. A new text needs both an enumerator in the header and a row in the table; without
 * the row its message comes out empty wherever it is shown.
 */
#include "survey/capture/capture_texts.h"

#include <array>
#include <utility>

#include "common/number_text.h"

namespace corvanta {

namespace {

using Entry = std::pair<CaptureText, std::string_view>;

// One row per text; captureText() and the tests read this table only.
constexpr std::array kTexts{
    Entry{CaptureText::CollectingStarted, "Collecting"},
    Entry{CaptureText::Paused, "Paused"},
    Entry{CaptureText::Cleared, " "},
    Entry{CaptureText::ClickLocation, "Click on your location on the survey map"},
    Entry{CaptureText::ChooseStart, "Press Start to begin collecting"},
    Entry{CaptureText::NavigationModeOriented, "Navigation Unit mode: press Start to begin collecting"},
    Entry{CaptureText::NavigationModeNotOriented, "Navigation Unit mode: set the orientation before you start"},
    Entry{CaptureText::PointByPointChosen, "Point by Point mode: click on the map where you stand to measure there"},
    Entry{CaptureText::ClickLocationGps, "Click on your location on the survey map to start the GPS walk"},
    Entry{CaptureText::AccessPointAdded, "Access point location added"},
    Entry{CaptureText::AccessPointCancelled, "Add Access Point cancelled"},
    Entry{CaptureText::AccessPointsDeleted, "Access point locations deleted"},
    Entry{CaptureText::SurveyDataDeleted, "Survey data deleted"},
    Entry{CaptureText::LastSegmentDeleted, "Last data segment deleted"},
    Entry{CaptureText::AllDeleted, "All survey data deleted"},
    Entry{CaptureText::LocationSynchronizedStatus, "Location synchronized"},
    Entry{CaptureText::VisitReferencePointSoon, "Visit RP soon!"},
    Entry{CaptureText::OrientationUpdated, "Orientation updated"},
    Entry{CaptureText::WaitingForGps, "Waiting for GPS position update"},
    Entry{CaptureText::ClickOnLocation, "Click on location"},
    Entry{CaptureText::GpsLocationPrompt, "Click on the map point whose latitude and longitude you want to set"},
    Entry{CaptureText::StillMeasuring, "Still measuring at the clicked point; Stop abandons it"},
    Entry{CaptureText::JournalWriteFailed,
          "The recovery journal cannot be written; collecting goes on and the journal is tried again"},

    Entry{CaptureText::PlaceAccessPoint, "Click on the survey map where the access point stands."},
    Entry{CaptureText::AccessPointPlaced,
          "The access point location has been added.  Right-click on its label to give it a name\n"
          "or to tie it to one of the access points heard."},
    Entry{CaptureText::WalkStarted,
          "Collection has started.  Walk the survey area; your position now comes from the device."},
    Entry{CaptureText::SegmentClosed, "Collection has stopped and the data segment has been closed."},
    Entry{CaptureText::LocationSynchronized,
          "Your location has been synchronized.  Any inaccuracy in your position has been corrected.  "
          "Continue walking the survey area."},
    Entry{CaptureText::StartContinuous,
          "Click on the survey map where you stand, then walk in a straight line at a steady pace\n"
          "and click again at every turn.  The measurements taken in between are spread along the line."},
    Entry{CaptureText::StartGps, "Click on your location on the survey map to start the GPS walk."},
    Entry{CaptureText::StartNavigationUnit,
          "Click on the survey map where you stand.  Whenever you pass a place you can find on the map,\n"
          "click on it to correct your position."},
    Entry{CaptureText::PauseHint, "Collection is paused.  Press Start to continue where you paused."},
    Entry{CaptureText::FaceTheTop,
          "Stand still facing the top of the survey map and hold the navigation unit level, then click OK."},
    Entry{CaptureText::SetGpsLocationHint,
          "To tie the survey map to latitude and longitude, click on a place of the map whose location\n"
          "you know, or where you stand with your GPS device."},

    Entry{CaptureText::ConfirmClearAll,
          "Do you really want to delete all data points, reference points and access point locations?"},
    Entry{CaptureText::ConfirmClearAccessPoints, "Do you really want to delete all access point locations?"},
    Entry{CaptureText::ConfirmClearSurveyData, "Do you really want to delete all data points of this survey?"},
    Entry{CaptureText::ConfirmClearLastSegment, "Do you really want to delete the last data segment?"},
    Entry{CaptureText::ConfirmDeleteAccessPoint, "Do you really want to delete this access point?"},
    Entry{CaptureText::ConfirmDeleteReferencePoint, "Do you really want to delete this reference point?"},
    Entry{CaptureText::RecoverJournal,
          "A recovery journal exists for this survey: %1 data points, collected after it was last saved.\n"
          "Do you want to recover them?"},

    Entry{CaptureText::GpsOutOfRange,
          "The location reported by your GPS device seems to be out of range.\n"
          "Improve your GPS's accuracy or increase the coverage area of your\nsurvey area map."},
    Entry{CaptureText::GpsLocationNotSet,
          "Your GPS location has not been set for this survey file yet.\n\n"
          "Make sure your GPS device is attached and turned on, and that you\n"
          "have a good GPS signal.  Then click on your location on the survey map."},
    Entry{CaptureText::LastReferencePoint, "You cannot delete the last remaining reference point."},
    Entry{CaptureText::NavigationUnitProblem,
          "A problem has occurred communicating with the Personal\nNavigation Unit.  Make sure it is turned on "
          "and the cable\nis correctly connected."},
    Entry{CaptureText::NoAdapter, "No supported Wireless network adapter was found."},
    Entry{CaptureText::AdapterAccessDenied,
          "You must have Administrator privileges to access the wireless adapter.\n"
          "Sign on with Administrator privileges and try again."},
    Entry{CaptureText::NoSpectrumAnalyzer,
          "No spectrum analyzer was found.  Make sure it is plugged in, then click Retry.\n"
          "Cancel collects Wi-Fi data only."},
    Entry{CaptureText::GpsProblem,
          "No position could be read from your GPS device.  Make sure it is attached and turned on,\n"
          "and that it has a good GPS signal."},
};

}  // namespace

// A linear scan in table order: the first row whose key matches wins, so if an id were ever listed
// twice its later text would never be shown.
std::string_view captureText(CaptureText id) {
  for (const auto& [key, text] : kTexts) {
    if (key == id) return text;
  }
  // An id without a row yields an empty view; HeadlessCaptureHost then logs no status text for it,
  // while its showMessage still counts the message and logs an empty string.
  return {};
}

std::string recoveryQuestionText(std::size_t dataPoints) {
  // The table text is a read-only view, so it is copied into a string before the placeholder is
  // replaced in place.
  std::string text(captureText(CaptureText::RecoverJournal));
  // Only the first "%1" is looked for; were the marker absent from the table text, the question
  // would be returned unchanged, without the count.
  const std::size_t mark = text.find("%1");
  // The two characters of the marker are replaced by whatever formatUnsigned makes of the count,
  // so the text around it keeps its place and line breaks.
  if (mark != std::string::npos) text.replace(mark, 2, formatUnsigned(dataPoints));
  return text;
}

// Takes a plain int because ids arrive from the worker as numbers; each row's key is cast to its
// underlying int for the comparison, so only numbers that have a row in the table return true.
bool isCaptureText(int id) {
  for (const auto& entry : kTexts) {
    // Stops at the first row with that number; an id outside the table walks every row and falls
    // through to false.
    if (static_cast<int>(entry.first) == id) return true;
  }
  return false;
}

}  // namespace corvanta
