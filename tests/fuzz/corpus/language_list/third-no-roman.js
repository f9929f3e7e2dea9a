// list
const L = [{"code": "ja", "name": "Japanese", "flag": "🇯🇵", "mark": "日"}, {"code": "zh", "name": "Mandarin", "flag": "", "mark": "中", "roman": null}]; // [done]