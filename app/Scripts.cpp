/*
 * Builds, as plain strings, the JavaScript that the host runs in the page; nothing here runs a
 * script or keeps state. Callers first encode their values with compact() or compactOrEmptyList(),
 * and the JSON goes into the script unquoted, as a literal. Flags become true or false, and short
 * names go between quotes. A text can travel inside a JSON list, from which the script takes it
 * with .at(0), so that the JSON encoding does the escaping.
 */
#include "app/Scripts.h"

namespace tesk::app::Scripts {

namespace {
const char* b(bool v) {
    return v ? "true" : "false";
}
} // namespace

std::optional<std::string> compact(const nlohmann::json& value) {
    try {
        // dump() throws on a string that is not valid UTF-8, which is the failure turned into
        // nullopt here.
        return value.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::string compactOrEmptyList(const nlohmann::json& value) {
    return compact(value).value_or("[]");
}

std::string hostState(bool serviceOn, bool paused, bool roman, bool toneColours, bool matchColours,
                      bool readScreens) {
    // The state call comes first, then the four display settings are copied into the page's store
    // under the page's own key names.
    return std::string("teskHostState({ serviceOn: ") + b(serviceOn) + ", paused: " + b(paused) +
           " }); Tesk.store.set('showRoman', " + b(roman) + "); Tesk.store.set('toneColours', " +
           b(toneColours) + "); Tesk.store.set('matchColours', " + b(matchColours) +
           "); Tesk.store.set('readScreens', " + b(readScreens) + ")";
}

std::string serviceChanged() {
    return "teskServiceChanged(true)";
}

std::string storeSet(const std::string& key, bool value) {
    return "Tesk.store.set('" + key + "', " + b(value) + ")";
}

std::string open(const std::string& target) {
    std::string clean;
    // The target stands between double quotes, so a single quote may stay: learn:a"b becomes
    // learn:ab.
    for (char c : target)
        if (c != '\\' && c != '"' && c != '\n' && c != '\r') clean += c;
    return "TeskBrain.open(\"" + clean + "\")";
}

std::string learn(const std::string& wordListJson, const std::string& optionsJson) {
    return "TeskBrain.open(" + wordListJson + ".at(0), " + optionsJson + ")";
}

std::string lesson(const std::string& source) {
    return "TeskBrain.open('lesson', { source: '" + source + "' })";
}

std::string ask(const std::string& argumentsJson) {
    // Uses await and return, so it must run as the body of an async function; AppDelegate::ask()
    // passes it to evaluate(), not run().
    return "const [t, y, n, title] = " + argumentsJson +
           "; return await TeskSheet.ask(t, y, n, { title });";
}

std::string handoff() {
    return "try { const r = await Tesk.api('POST', '/v1/handoff', {}); return { code: r.code }; "
           "} catch (e) { return { message: e.message }; }";
}

std::string voiceProfile() {
    return "const p = TeskVoice.profile(); return p ? { low: p.low, median: p.median, high: "
           "p.high } : null;";
}

std::string setVoiceProfile(const std::string& profileJson) {
    return "TeskVoice.setProfile(" + profileJson + ")";
}

std::string met(const std::string& dayListJson, const std::string& wordsJson) {
    // The optional chaining makes this do nothing while the page has no TeskBrain or no `met`.
    return "globalThis.TeskBrain?.met?.(" + dayListJson + ".at(0), " + wordsJson + ")";
}

std::string installedApps(const std::string& appsJson) {
    return "TeskApps.setInstalled(" + appsJson + ")";
}

std::string askSenses(const std::string& json) {
    return "TeskBrain.askSenses(" + json + ")";
}

std::string askSentences(const std::string& json) {
    return "TeskBrain.askSentences(" + json + ")";
}

std::string newOnScreen(const std::string& json) {
    return "TeskBrain.newOnScreen(" + json + ")";
}

std::string screen(long long ms, const std::string& seenJson, std::size_t found, std::size_t shown,
                   std::size_t shownNew, const std::string& wordsJson) {
    return "TeskBrain.screen({ms: " + std::to_string(ms) + ", seen: " + seenJson +
           ", found: " + std::to_string(found) + ", shown: " + std::to_string(shown) +
           ", shownNew: " + std::to_string(shownNew) + ", shownWords: " + wordsJson + "})";
}

std::string switchLanguage(const std::string& code) {
    // typeof does not throw on an undeclared name, so a page without switchLanguage falls through
    // to teskSetLang.
    return "typeof switchLanguage === 'function' ? switchLanguage('" + code + "') : teskSetLang('" +
           code + "')";
}

std::string adoptCode(const std::string& pairJson) {
    // The pair is spread into two arguments. The store and the hash are set before reload(), so
    // that the reloaded page starts from them.
    return "Tesk.adoptCode(..." + pairJson +
           ").then((ok) => { if (ok) { Tesk.store.set('onboarded', true); "
           "Tesk.store.set('opening', true); location.hash = 'today'; location.reload(); } })";
}

std::string saveText(const std::string& textListJson) {
    return "TeskSave.open({ text: " + textListJson +
           ".at(0), onDone: () => { state.data = Tesk.store.get('progress'); render(); } })";
}

std::string installWords(const std::string& wordListJson, bool every) {
    return "TeskWords.install(" + wordListJson + ", { every: " + b(every) + " })";
}

} // namespace tesk::app::Scripts
