#pragma once

// The boundary page of a territory: its map link, its document, its file and the file's
// address. No widgets: the territory dialog adapts its tree items to these functions.

#include "AdministrativeAreas.h"

#include <QString>

#include <random>

/// How a boundary page is handed to the browser (the main window passes ShellOpen). May throw.
using TOpenAreaUrl = void (*)(const QString& Url);

/// The Google Maps search address for Text: https://www.google.com/maps/search/?api=1&query=
/// followed by Text's UTF-8 bytes, every byte outside 0x21..0x7E and every one of
/// " # % & ' + < = > written as %XX (upper-case hex). A space is %20, a comma stays.
QString MapsSearchUrl(const QString& Text);

/// Text with exactly four characters replaced: & → &amp;, " → &quot;, < → &lt;, > → &gt;.
/// The apostrophe and everything else stay.
QString HtmlEscape(const QString& Text);

/// The whole page document: a header with Title (escaped here) and a link to MapsUrl (escaped
/// here), and a Leaflet 1.9.4 map over OpenStreetMap tiles drawing Coordinates (a GeoJSON
/// MultiPolygon coordinate literal, inserted unchanged). The two Leaflet files carry
/// Subresource Integrity hashes, so the browser runs them only if the CDN serves the
/// published package's bytes; when the script does not load (no network, a blocked or altered
/// file) the map's place says so in Russian instead of staying blank. No line breaks.
QString BoundaryPageDocument(const QString& Title, const QString& MapsUrl,
                             const QString& Coordinates);

/// A random page name of 8 characters, ".", 3 characters: each character picks one of three
/// groups (digits, capital letters, small letters) with equal chance, then one character of
/// that group with equal chance.
QString RandomPageName(std::mt19937& Generator);

/// The file:// address of an absolute local Path: "\" become "/", a "/" is put in front when
/// the path does not start with one (C:/… → /C:/…), each segment's UTF-8 bytes outside
/// 0x21..0x7E and each of " # / < > ? \ ^ ` { | } are written as %XX; "%" and ":" stay.
QString PageFileUrl(const QString& Path);

/// Creates a new file "Quorvale-<RandomPageName>.html" in Folder and writes Document to it as
/// UTF-8 after a byte-order mark. The file is created exclusively: an existing file or link at
/// the drawn name is never opened or followed, a new name is drawn instead. Returns the file's
/// path. Throws TError (Russian message with the path and the system's reason) when the file
/// cannot be created or written; a partly written file is removed.
QString WriteBoundaryPageFile(const QString& Folder, const QString& Document,
                              std::mt19937& Generator);

/// The page generator, seeded from the clock when the program starts.
std::mt19937& PageNameGenerator();

/// Writes the page titled Title with the link MapsUrl that draws Territory into Folder
/// (WriteBoundaryPageFile) and opens its file:// address with OpenUrl. A null Territory stands
/// for the whole catalogue: the page draws CombineRegions(Areas), made for this call and freed
/// on every way out. Errors propagate: "No regional boundaries found" (nothing written), file
/// errors (nothing opened), OpenUrl's own.
void OpenBoundaryPageIn(const QString& Folder, const QString& Title, const QString& MapsUrl,
                        const TAdministrativeArea* Territory, const TAdministrativeAreaList& Areas,
                        TOpenAreaUrl OpenUrl);
