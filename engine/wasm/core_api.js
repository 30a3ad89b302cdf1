// The core's public names for the page, over the exported C++ (appended inside the module
// factory, so `Module` and the heap views are in scope). Every rule lives in C++; this file
// only converts arguments and owns generator handles.

var tsyScratch = 0;
function tsyScratchWord() {
  if (!tsyScratch) tsyScratch = Module['_malloc'](8);
  return tsyScratch;
}

var tsyGenerators =
  typeof FinalizationRegistry === 'function'
    ? new FinalizationRegistry(function (handle) { Module['_tsy_generator_free'](handle); })
    : null;

// A named random generator; its state lives in the core and is freed on dispose() or by the
// garbage collector.
function TsyRandomGenerator(handle) {
  this.h = handle;
  if (tsyGenerators) tsyGenerators.register(this, handle, this);
}
TsyRandomGenerator.prototype.dispose = function () {
  if (!this.h) return;
  if (tsyGenerators) tsyGenerators.unregister(this);
  Module['_tsy_generator_free'](this.h);
  this.h = 0;
};
TsyRandomGenerator.prototype.nextU64 = function () {
  var low = tsyScratchWord();
  var high = Module['_tsy_next_hi'](this.h, low) >>> 0;
  return [high, HEAPU32[low >> 2] >>> 0];
};
TsyRandomGenerator.prototype.u32 = function () { return Module['_tsy_u32'](this.h) >>> 0; };
TsyRandomGenerator.prototype.uniform = function () { return Module['_tsy_uniform'](this.h); };
TsyRandomGenerator.prototype.quantile = function () { return Module['_tsy_quantile'](this.h); };
TsyRandomGenerator.prototype.range = function (a, b) { return Module['_tsy_range'](this.h, a, b); };
TsyRandomGenerator.prototype.int = function (n) { return Module['_tsy_int'](this.h, n); };
TsyRandomGenerator.prototype.normal = function (mu, sigma) {
  return Module['_tsy_normal'](this.h, mu === undefined ? 0 : mu, sigma === undefined ? 1 : sigma);
};
TsyRandomGenerator.prototype.logNormal = function (mu, sigma) { return Module['_tsy_log_normal'](this.h, mu, sigma); };
TsyRandomGenerator.prototype.exponential = function (rate) {
  return Module['_tsy_exponential'](this.h, rate === undefined ? 1 : rate);
};
TsyRandomGenerator.prototype.gamma = function (shape, scale) {
  return Module['gammaDraw'](this.h, shape, scale === undefined ? 1 : scale);
};
TsyRandomGenerator.prototype.poisson = function (lambda) { return Module['poissonDraw'](this.h, lambda); };
TsyRandomGenerator.prototype.shuffle = function (list) {
  for (var i = list.length - 1; i >= 1; i--) {
    var j = this.int(i + 1);
    var t = list[i];
    list[i] = list[j];
    list[j] = t;
  }
  return list;
};
TsyRandomGenerator.prototype.tsyFill = function (array, fill) {
  var n = array.length;
  if (n === 0) return array;
  var ptr = Module['_malloc'](n * 8);
  try {
    fill(ptr, n);
    var view = HEAPF64.subarray(ptr >> 3, (ptr >> 3) + n);
    for (var i = 0; i < n; i++) array[i] = view[i];
  } finally {
    Module['_free'](ptr);
  }
  return array;
};
TsyRandomGenerator.prototype.fillNormal = function (array, mu, sigma) {
  var h = this.h;
  return this.tsyFill(array, function (ptr, n) {
    Module['_tsy_fill_normal'](h, ptr, n, mu === undefined ? 0 : mu, sigma === undefined ? 1 : sigma);
  });
};
TsyRandomGenerator.prototype.fillUniform = function (array) {
  var h = this.h;
  return this.tsyFill(array, function (ptr, n) { Module['_tsy_fill_uniform'](h, ptr, n); });
};

Module['stream'] = function (seedCode, moduleId, algoVersion) {
  var names = Array.prototype.slice.call(arguments, 3);
  return new TsyRandomGenerator(Module['newGenerator'](seedCode, moduleId, algoVersion, names));
};
Module['generatorFromText'] = function (text) {
  return new TsyRandomGenerator(Module['generatorFromDigestHex'](Module['sha256Hex'](text)));
};
Module['newSeedCode'] = function (prefix, year) {
  var bits = crypto.getRandomValues(new Uint16Array(1))[0];
  return Module['seedCodeFromBits'](prefix, year === undefined ? new Date().getFullYear() : year, bits);
};
Module['sha256Hex'] = function (input) {
  if (typeof input === 'string') return Module['sha256OfText'](input);
  return Module['sha256OfBytes'](input instanceof Uint8Array ? input : new Uint8Array(input));
};
Module['canonicalText'] = function (value) {
  var json = JSON.stringify(value);
  return json === undefined ? 'null' : Module['canonicalTextOfJson'](json);
};
Module['normalizeMeasuredStep'] = function (step) {
  var json = JSON.stringify(step);
  var normal = json === undefined ? null : Module['normalizeMeasuredStepOfJson'](json);
  return normal === null ? null : JSON.parse(normal);
};
Module['measuredStepLabel'] = function (step) {
  var json = JSON.stringify(step);
  return json === undefined ? null : Module['measuredStepLabelOfJson'](json);
};
Module['dmath'] = {
  pi: 3.141592653589793,
  log: function (x) { return Module['dmathLog'](x); },
  exp: function (x) { return Module['dmathExp'](x); },
  pow: function (x, y) { return Module['dmathPow'](x, y); },
  sin: function (x) { return Module['dmathSin'](x); },
  cos: function (x) { return Module['dmathCos'](x); },
  normalQuantile: function (p) { return Module['dmathNormalQuantile'](p); },
  logGamma: function (x) { return Module['dmathLogGamma'](x); },
};

function tsyJson(value) {
  var text = JSON.stringify(value);
  return text === undefined ? 'null' : text;
}
Module['normalizeRecord'] = function (schema, input, context) {
  return JSON.parse(Module['normalizeRecordJson'](tsyJson(schema), tsyJson(input), tsyJson(context || {})));
};
// meta: a module meta from catalogue(); previous: the params and style before the edit, or null.
Module['normalizeSpecValues'] = function (meta, seedCode, params, style, previous) {
  return JSON.parse(Module['normalizeSpecValuesJson'](tsyJson(meta), seedCode, tsyJson(params), tsyJson(style), tsyJson(previous || null)));
};
Module['clearParams'] = function (moduleId, params) {
  return JSON.parse(Module['clearParamsJson'](moduleId, tsyJson(params)));
};
Module['snap'] = function (field, x) { return Module['snapJson'](tsyJson(field), x); };
Module['randomizeRecord'] = function (fields, values, generator) {
  return JSON.parse(Module['randomizeRecordJson'](tsyJson(fields), tsyJson(values), generator.h));
};

// The module metas and picker groups, the same records the engine uses.
var tsyCatalogue = null;
Module['catalogue'] = function () {
  if (!tsyCatalogue) tsyCatalogue = JSON.parse(Module['catalogueJson']());
  return tsyCatalogue;
};

// The statistical chart's edit rules besides normalize (which normalizeSpecValues applies):
// applyEdit answers {params} or {error}; randomize draws from a generator of stream() or
// generatorFromText(); limits takes the seed code for the lock hints.
Module['statsRules'] = {
  applyEdit: function (params, edit) {
    return JSON.parse(Module['statsApplyEditJson'](tsyJson(params), tsyJson(edit)));
  },
  describeChange: function (before, after) {
    return JSON.parse(Module['statsDescribeChangeJson'](tsyJson(before), tsyJson(after)));
  },
  rebase: function (params) { return JSON.parse(Module['statsRebaseJson'](tsyJson(params))); },
  randomize: function (params, generator) {
    return JSON.parse(Module['statsRandomizeJson'](tsyJson(params), generator.h));
  },
  limits: function (params, style, seedCode) {
    return JSON.parse(Module['statsLimitsJson'](tsyJson(params), tsyJson(style), seedCode || ''));
  },
  chartAvailability: function (params, style) {
    return JSON.parse(Module['statsChartAvailabilityJson'](tsyJson(params), tsyJson(style)));
  },
};

// The figure board's plan rules: plans, design conditions and specs as the page holds them.
function tsyEntropyHex() {
  var bytes = crypto.getRandomValues(new Uint8Array(16));
  var hex = '';
  for (var i = 0; i < bytes.length; i++) hex += (bytes[i] < 16 ? '0' : '') + bytes[i].toString(16);
  return hex;
}
Module['boardNormalizePlan'] = function (plan) {
  return JSON.parse(Module['boardNormalizePlanJson'](tsyJson(plan)));
};
Module['boardNormalizeConditions'] = function (conditions) {
  return JSON.parse(Module['boardNormalizeConditionsJson'](tsyJson(conditions)));
};
var tsyBoardTemplates = null;
Module['boardTemplates'] = function () {
  if (!tsyBoardTemplates) tsyBoardTemplates = JSON.parse(Module['boardTemplatesJson']());
  return tsyBoardTemplates;
};
// entropyHex (fresh from the platform's cryptographic source when omitted) decides the seed and
// cohort codes; year defaults to the page's clock.
Module['boardTemplatePlan'] = function (id, lang, entropyHex, year) {
  return JSON.parse(Module['boardTemplatePlanJson'](id || '', lang || 'zh',
    year === undefined ? new Date().getFullYear() : year, entropyHex == null ? tsyEntropyHex() : entropyHex));
};
Module['boardModuleSlotSpec'] = function (moduleId, seedCode, cohortCode) {
  return JSON.parse(Module['boardModuleSlotSpecJson'](moduleId, seedCode, cohortCode == null ? null : cohortCode));
};
Module['boardLinkDesign'] = function (plan) {
  return JSON.parse(Module['boardLinkDesignJson'](tsyJson(plan)));
};
Module['boardLinkableCount'] = function (plan) { return Module['boardLinkableCountJson'](tsyJson(plan)); };
