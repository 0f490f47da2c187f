// RoadKML.cpp - KML files as external geometry: the line of the first placemark that has one
// (a LineString, also inside a MultiGeometry), read as XML with Mini-XML, so that comments, CDATA
// sections, entities and namespace prefixes ("kml:Placemark") are what XML makes of them. The file
// is read as a stream of events: no tree of the document is kept, and the points go through the
// sink that bounds and thins them.
#include "RoadExtPoints.h"
#include "RoadInternal.h"

#include <mxml.h>
#include <pthread.h>

#include <cstring>
#include <string>
#include <strings.h>

namespace {

using roadlib::PointSink;

constexpr const char *kBlanks = " \t\r\n";

// The message of Mini-XML's last complaint on this thread.
thread_local std::string xmlComplaint;

void keepComplaint(const char *message)
{
    if (xmlComplaint.empty())
        xmlComplaint = message != nullptr ? message : "";
}

// An element name without its namespace prefix is the given name, whatever its case.
bool isElement(mxml_node_t *node, const char *name)
{
    const char *e = mxmlGetElement(node);
    if (e == nullptr)
        return false;
    const char *colon = strrchr(e, ':');
    return strcasecmp(colon != nullptr ? colon + 1 : e, name) == 0;
}

struct KmlReader {
    KmlReader(tRoad *r, tRoadExtFile *f, PointSink &s, const char *n) : road(r), rec(f), sink(s), name(n) {}
    tRoad *road;
    tRoadExtFile *rec;
    PointSink &sink;
    const char *name;
    bool inPlacemark = false, inGeometry = false, inCoords = false, done = false, failed = false;
    double altitude = 0.0; // a point without one keeps the one before
    std::string pending;   // coordinate text whose last tuple may go on in the next piece

    void element(mxml_node_t *node, bool open)
    {
        if (isElement(node, "Placemark")) {
            if (!open && rec->nPoints > 0)
                done = true;
            inPlacemark = open;
        } else if (inPlacemark && (isElement(node, "LineString") || isElement(node, "MultiGeometry"))) {
            inGeometry = open;
        } else if (inGeometry && isElement(node, "coordinates")) {
            if (!open)
                points(true);
            inCoords = open;
        }
    }

    // The tuples of the coordinate text read so far; the last one waits for the rest unless the
    // coordinates end here.
    void points(bool all)
    {
        size_t at = 0;
        while (!failed) {
            at = pending.find_first_not_of(kBlanks, at);
            if (at == std::string::npos)
                break;
            const size_t end = pending.find_first_of(kBlanks, at);
            if (end == std::string::npos && !all)
                break;
            point(pending.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end;
        }
        pending.erase(0, at == std::string::npos ? pending.size() : at);
    }

    // "longitude,latitude[,altitude]"; fewer than two parts are no point.
    void point(const std::string &tuple)
    {
        std::string parts[3];
        int n = 0;
        for (size_t b = 0; b <= tuple.size() && n < 3;) {
            size_t e = tuple.find(',', b);
            if (e == std::string::npos)
                e = tuple.size();
            if (e > b)
                parts[n++] = tuple.substr(b, e - b);
            b = e + 1;
        }
        if (n < 2)
            return;
        double lon = 0.0, lat = 0.0;
        if (!roadlib::fullNumber(parts[0].c_str(), &lon) || !roadlib::fullNumber(parts[1].c_str(), &lat) ||
            (n == 3 && !roadlib::fullNumber(parts[2].c_str(), &altitude))) {
            roadErrMsg(road, -1, "reading external file '%s': invalid coordinates '%.40s'", name, tuple.c_str());
            failed = true;
            return;
        }
        const double lle[3] = {lat, lon, altitude};
        double xyz[3];
        int kept = -1;
        if (!roadlib::geoToRoad(road, rec, lle, xyz) || (kept = sink.add(xyz[0], xyz[1], -1)) < 0) {
            failed = true;
            return;
        }
        sink.droppedElev = xyz[2];
        if (kept == 1 && roadExtFDataAdd(road, &rec->elev, rec->nPoints - 1, xyz[2]) < 0)
            failed = true;
    }

    void event(mxml_node_t *node, mxml_sax_event_t e)
    {
        if (done || failed)
            return; // the first placemark with a line is read; the rest of the file is not
        if (e == MXML_SAX_ELEMENT_OPEN || e == MXML_SAX_ELEMENT_CLOSE) {
            element(node, e == MXML_SAX_ELEMENT_OPEN);
        } else if (inCoords && (e == MXML_SAX_DATA || e == MXML_SAX_CDATA)) {
            const char *text = e == MXML_SAX_DATA ? mxmlGetOpaque(node) : mxmlGetCDATA(node);
            pending += text != nullptr ? text : ""; // pieces of one text join as XML has it
            points(false);
        }
    }
};

void onEvent(mxml_node_t *node, mxml_sax_event_t e, void *data)
{
    static_cast<KmlReader *>(data)->event(node, e);
}

struct Parse {
    FILE *fp;
    KmlReader *reader;
    std::string complaint;
};

void *parse(void *arg)
{
    auto *p = static_cast<Parse *>(arg);
    xmlComplaint.clear();
    mxmlSetErrorCallback(keepComplaint);
    // Below a node of our own, which holds whatever a failed or cut document leaves open.
    mxml_node_t *top = mxmlNewElement(MXML_NO_PARENT, "kml-file");
    mxmlSAXLoadFile(top, p->fp, MXML_OPAQUE_CALLBACK, onEvent, p->reader);
    mxmlDelete(top);
    p->complaint = xmlComplaint;
    return nullptr;
}

} // namespace

extern "C" int readKMLFile(tRoad *road, FILE *fp, tRoadExtFile *rec)
{
    const char *name = rec->fileName ? rec->fileName : "";
    road->digOptions |= 1;
    PointSink sink(road, rec, name);
    if (!sink.start())
        return -1;
    KmlReader reader(road, rec, sink, name);
    // Mini-XML keeps its error handler per thread: the file is parsed on a thread of its own, so
    // the handler set here changes no other reader's (on this thread, should none be had).
    Parse job{fp, &reader, {}};
    pthread_t thread;
    if (pthread_create(&thread, nullptr, parse, &job) == 0)
        pthread_join(thread, nullptr);
    else
        parse(&job);
    const std::string &complaint = job.complaint;
    if (!reader.failed && !reader.done && !complaint.empty()) {
        roadErrMsg(road, -1, "reading external file '%s': no well-formed XML: %.200s", name, complaint.c_str());
        reader.failed = true;
    }
    if (!reader.failed && reader.inCoords)
        reader.points(true); // a file that ends inside its coordinates
    if (reader.failed) {
        sink.release();
        return -1;
    }
    if (sink.restoreLast(-1) && roadExtFDataAdd(road, &rec->elev, rec->nPoints - 1, sink.droppedElev) < 0) {
        sink.release();
        return -1;
    }
    sink.note(false);
    if (!sink.trim()) {
        roadErrMsg(road, -1, "reading external file '%s': no coordinates found", name);
        sink.release();
        return -1;
    }
    return 0;
}
