/*
 * Builds a list of short UTF-8 interface texts from a seeded pseudo-random generator, until their
 * sizes add up to a wanted number of bytes. Fixed word and phrase lists feed ten equally likely
 * cases, which either take an entry whole or fit several into a sentence pattern. The choice of
 * case and every pick from a list draw on one generator, so each text depends on all the draws
 * before it. Changing a list, a pattern or the order of draws therefore changes the texts that
 * follow, and timings taken before and after are no longer over the same input.
 */
#pragma once
// A deterministic corpus of English interface text: menu items, buttons,
// labels, settings, notifications and the sentences of apps and web pages,
// with the variety of a real screen (numbers, names, punctuation, the odd
// emoji and Chinese character).

#include <random>
#include <string>
#include <vector>

namespace tesk::bench {

// The generator is local and starts from `seed` on every call, so one build returns the same texts
// for the same arguments, and a larger `minimumBytes` only adds texts after those a smaller one
// gives. Another standard library may give other texts from the same seed, because the standard
// fixes the output of `mt19937` but not how `uniform_int_distribution` maps it to a range. A
// `minimumBytes` of 0 returns an empty list.
inline std::vector<std::string> uiCorpus(std::size_t minimumBytes, unsigned seed = 2026) {
    // The lists are static, so they are built on the first call and reused by later ones. Labels
    // appear alone and, with their capitals kept, inside the longest pattern below. Several match
    // own words of the find benchmark's learner list apart from case, such as "Night Shift",
    // "Wi-Fi" and "Mark as read"; taking them out would leave that list with less to find.
    static const std::vector<std::string> labels = {"File",
                                                    "Edit",
                                                    "View",
                                                    "History",
                                                    "Bookmarks",
                                                    "Window",
                                                    "Help",
                                                    "New Tab",
                                                    "New Window",
                                                    "Open File…",
                                                    "Open Recent",
                                                    "Close Window",
                                                    "Close Tab",
                                                    "Save",
                                                    "Save As…",
                                                    "Print…",
                                                    "Undo",
                                                    "Redo",
                                                    "Cut",
                                                    "Copy",
                                                    "Paste",
                                                    "Select All",
                                                    "Find",
                                                    "Find Next",
                                                    "Replace",
                                                    "Zoom In",
                                                    "Zoom Out",
                                                    "Actual Size",
                                                    "Enter Full Screen",
                                                    "Show All History",
                                                    "Minimise",
                                                    "Bring All to Front",
                                                    "Settings",
                                                    "Preferences",
                                                    "Sign in",
                                                    "Sign out",
                                                    "Log in",
                                                    "Create account",
                                                    "Forgot password?",
                                                    "Cancel",
                                                    "OK",
                                                    "Done",
                                                    "Continue",
                                                    "Back",
                                                    "Next",
                                                    "Skip",
                                                    "Learn more",
                                                    "Show more",
                                                    "Show less",
                                                    "Reply",
                                                    "Reply all",
                                                    "Forward",
                                                    "Delete",
                                                    "Archive",
                                                    "Mark as read",
                                                    "Move to folder",
                                                    "Search",
                                                    "Share",
                                                    "Download",
                                                    "Upload",
                                                    "Add to cart",
                                                    "Buy now",
                                                    "Checkout",
                                                    "Your account",
                                                    "Orders",
                                                    "Notifications",
                                                    "Privacy",
                                                    "Security",
                                                    "Battery",
                                                    "Storage",
                                                    "Display",
                                                    "Sound",
                                                    "Network",
                                                    "Wi-Fi",
                                                    "Bluetooth",
                                                    "Language & Region",
                                                    "Date & Time",
                                                    "General",
                                                    "About this phone",
                                                    "Software update",
                                                    "Dark mode",
                                                    "Night Shift",
                                                    "Keyboard",
                                                    "Mouse",
                                                    "Home",
                                                    "Music",
                                                    "Photos",
                                                    "Videos",
                                                    "Messages",
                                                    "Calendar",
                                                    "Contacts",
                                                    "Maps",
                                                    "Weather",
                                                    "News",
                                                    "Friends",
                                                    "Family",
                                                    "Today",
                                                    "Tomorrow",
                                                    "Yesterday",
                                                    "This week",
                                                    "Next month",
                                                    "Last year",
                                                    "Inbox (3)",
                                                    "Drafts",
                                                    "Sent",
                                                    "Trash",
                                                    "Spam"};
    // These entries carry characters beyond ASCII: both the straight and the curly apostrophe
    // ("We're", "It’s"), a long dash, an emoji and two Chinese characters. Their UTF-8 and UTF-16
    // sizes differ: the emoji is four bytes but two UTF-16 units, and each Chinese character three
    // bytes but one unit.
    static const std::vector<std::string> sentences = {
        "Would you like to save your changes before closing?",
        "Your password must be at least eight characters long.",
        "We couldn't connect to the server. Check your internet connection and try again.",
        "Thank you for your order! It will arrive in two days.",
        "You have 3 new messages from your friends.",
        "Are you sure you want to delete this photo? This can't be undone.",
        "Tap here to see what's new in this version.",
        "I don't know if my family can come to the party next week.",
        "She said that the book was better than the film.",
        "How many people are coming to dinner tonight?",
        "The meeting has been moved to three o'clock on Friday.",
        "Happy new year to you all, and thank you for a wonderful year!",
        "Good morning! What time is it in Hong Kong right now?",
        "My friend's dog likes to sleep on the sofa all day.",
        "Keep your phone close to the router for a better signal.",
        "They close early on Sundays, so please come back tomorrow.",
        "If you have any questions, call us or send a message.",
        "Two of them are still open, but the other one is closed.",
        "You can change this later in Settings > Privacy.",
        "Download the app to watch videos and listen to music offline.",
        "Your storage is almost full. Free up space by deleting old files.",
        "This site uses cookies to improve your experience. Learn more about our policy.",
        "Nobody knows where the time goes when you work from home.",
        "We're sorry, something went wrong. Please try again in a few minutes.",
        "Sign in with your email address and password to continue.",
        "The weather will be sunny and warm this afternoon, with a little rain tonight.",
        "Students and teachers can get a discount of twenty percent.",
        "More than a hundred people liked your post 👍",
        "Battery at 15% — connect your charger soon.",
        "Meet Lee at 中環 station at 7:30 pm.",
        "It’s not too late to book tickets for the show.",
        "Would like to add this event to your calendar?",
        "Your friends and family will see this post.",
        "Write a review to help other customers choose the right product.",
        "Reading list: save articles to read later, even when you're offline."};
    // Entries are singular and in lower case, since the patterns put them in mid-sentence and one
    // adds a plural "s". "flat white" and "dark mode" bring two-word terms into running text, and
    // "flat white" is also one of the benchmark's own words.
    static const std::vector<std::string> nouns = {
        "photo",     "video",   "message", "file",   "folder", "document", "account", "password",
        "phone",     "car",     "book",    "ticket", "order",  "friend",   "family",  "teacher",
        "student",   "city",    "country", "world",  "story",  "song",     "game",    "page",
        "name",      "address", "email",   "dog",    "coffee", "tea",      "meal",    "flat white",
        "dark mode", "team",    "project", "report"};
    // Base forms, because they follow "You can" and "Do you want to"; the short command pattern
    // raises their first letter. "book" is also a noun above, so the same spelling occurs in both
    // roles.
    static const std::vector<std::string> verbs = {
        "open", "close", "save", "delete", "share", "send", "edit", "add",      "remove", "find",
        "see",  "watch", "read", "write",  "call",  "buy",  "book", "download", "upload", "change"};
    static const std::vector<std::string> adjectives = {
        "new",       "old",  "good", "big",   "small", "recent", "important", "shared",   "private",
        "favourite", "next", "last", "first", "happy", "great",  "beautiful", "expensive"};
    // Every draw below must go through this one generator: a second source of randomness, such as
    // the clock, would make runs differ in their input.
    std::mt19937 rng(seed);
    // Returns a reference into one of the static lists, so nothing is copied until the text is put
    // together. The generator is captured by reference; a copy would not carry its progress from
    // one draw to the next.
    auto any = [&](const std::vector<std::string>& list) -> const std::string& {
        // Both bounds are inclusive, hence the last index and not the size: the 20 verbs give 0 to
        // 19. The list must not be empty, as `size() - 1` would then wrap round to the largest
        // value and the index would lie outside the list.
        return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(rng)];
    };
    // Takes its string by value, so the entry in the static list keeps its lower case for the
    // other patterns.
    auto capitalised = [](std::string s) {
        // In ASCII a capital lies 32 below its small letter: 'o' is 111 and 'O' is 79, so "open"
        // becomes "Open". The range test leaves any other first byte alone, including the first
        // byte of a multi-byte UTF-8 character.
        if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 32);
        return s;
    };
    // Texts are kept in the order drawn and repeats are not removed, so a common label may occur
    // many times in a large corpus.
    std::vector<std::string> out;
    std::size_t bytes = 0;
    // The size is tested before each text, so the last one is kept whole and the total may pass
    // the minimum: with 95 bytes so far and a minimum of 100, a 20-byte text ends the loop at 115.
    // No pattern can give an empty text, so each turn brings the end nearer.
    while (bytes < minimumBytes) {
        std::string text;
        // Ten equal chances, 0 to 9: three cases give a label (30%), three a sentence (30%), and
        // the four built patterns take 10% each. These are shares of the number of texts; by bytes
        // the longer patterns weigh more.
        switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
        case 0:
        case 1:
        case 2:
            text = any(labels);
            break;
        case 3:
        case 4:
        case 5:
            text = any(sentences);
            break;
        case 6:
            // A short command such as "Open photo" or "Share flat white"; the grammar matters less
            // than the mix of words.
            text = capitalised(any(verbs)) + " " + any(nouns);
            break;
        case 7:
            text = "You can " + any(verbs) + " the " + any(adjectives) + " " + any(nouns) +
                   " from your " + any(nouns) + ".";
            break;
        case 8:
            // The number starts at 2 so that the plural suits it, as in "12 new photos".
            // `to_string` comes first and gives a `std::string`, which makes each following `+` a
            // joining of strings.
            text = std::to_string(std::uniform_int_distribution<int>(2, 99)(rng)) + " " +
                   any(adjectives) + " " + any(nouns) + "s";
            break;
        default:
            // Reached only by 9. It joins a question and a whole sentence, so one text holds two
            // sentences and a capitalised label in the middle, for example "Do you want to share
            // this photo with Friends? Tap here to see what's new in this version."
            text = "Do you want to " + any(verbs) + " this " + any(nouns) + " with " + any(labels) +
                   "? " + any(sentences);
            break;
        }
        // Counts UTF-8 bytes, not characters: "Save…" adds 7. The size has to be read before the
        // move on the next line, after which the contents of `text` are unspecified.
        bytes += text.size();
        out.push_back(std::move(text));
    }
    return out;
}

} // namespace tesk::bench
