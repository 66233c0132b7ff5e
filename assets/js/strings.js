/* Texts and station art. The first half is the catalogue of every text the interface shows,
   in Dutch and English, with the lookup T.t and the small formatters; the second half draws
   station and podcast tiles and resolves their logos. */
(function () {
  var T = window.T = window.T || {};

  // The text catalogue: both tables hold the same keys in the same order, grouped by screen.
  var S = {
    nl: {
      'splash.skip': 'Overslaan',

      'tab.discover': 'Ontdek',
      'tab.browse': 'Bladeren',
      'tab.map': 'Kaart',
      'tab.search': 'Zoeken',
      'tab.library': 'Bibliotheek',
      'tab.settings': 'Instellingen',

      'greet.morning': 'Goedemorgen',
      'greet.afternoon': 'Goedemiddag',
      'greet.evening': 'Goedenavond',
      'greet.night': 'Goedenacht',

      'country.title': 'Kies je land',
      'country.sub': 'Je kunt dit later altijd wijzigen',
      'country.search': 'Zoek een land',
      'country.suggested': 'Voorgesteld',
      'country.all': 'Alle landen',
      'country.none': 'Geen land gevonden',

      'stations': '{n} zenders',
      'station1': '1 zender',
      'all': 'Alles',
      'listen': 'Luister',
      'info': 'Info',
      'play': 'Afspelen',
      'pause': 'Pauze',
      'retry': 'Opnieuw',
      'back': 'Terug',
      'close': 'Sluiten',
      'more': 'Meer',
      'yes': 'ja',
      'no': 'nee',
      'kbps': '{n} kbps',
      'empty': 'Hier staan nog geen zenders.',
      'home': 'Naar de website',

      'row.continue': 'Verder luisteren',
      'row.local': 'Lokaal',
      'row.popular': 'Populair in {c}',
      'row.trending': 'Trending',
      'row.favorites': 'Jouw favorieten',
      'row.genres': 'Genres',
      'row.genre': '{g} in {c}',

      'local.pick': 'Kies je regio',
      'local.pick.sub': 'Zenders uit je eigen provincie of staat, voortaan hier op Ontdek.',
      'local.make': 'Maak dit mijn regio',
      'local.is': 'Jouw regio',
      'local.regions': 'Regio\'s in {c}',
      'local.none': 'Geen regio\'s gevonden voor dit land.',
      'local.filter': 'Zoek een regio',
      'local.change': 'Andere regio',

      'browse.local': 'Lokaal',
      'browse.music': 'Muziek',
      'browse.news': 'Nieuws & Talk',
      'browse.sports': 'Sport',
      'browse.lang': 'Op taal',
      'browse.map': 'Wereldkaart',
      'browse.top': 'Top 100 wereldwijd',
      'browse.local.sub': 'Je provincie of staat',
      'browse.music.sub': 'Van pop tot klassiek',
      'browse.news.sub': 'Nieuws, praatprogramma\'s en debat',
      'browse.sports.sub': 'Live verslag',
      'browse.lang.sub': 'Radio in elke taal',
      'browse.map.sub': 'Draai de wereld rond',
      'browse.top.sub': 'Meest beluisterd',
      'browse.pod': 'Podcasts',
      'browse.pod.sub': 'Toplijsten, favorieten en verder luisteren',

      'news.news': 'Nieuws',
      'news.talk': 'Talk',

      'g.pop': 'Pop',
      'g.news': 'Nieuws',
      'g.rock': 'Rock',
      'g.dance': 'Dance',
      'g.jazz': 'Jazz',
      'g.classical': 'Klassiek',
      'g.hits': 'Hits',
      'g.talk': 'Talk',
      'g.sports': 'Sport',
      'g.oldies': 'Oldies',
      'g.hiphop': 'Hiphop',
      'g.country': 'Country',
      'g.ambient': 'Ambient',
      'g.christian': 'Christelijk',

      'genre.world': 'Weinig zenders in {c}, daarom wereldwijd.',

      'tag.electronic': 'Elektronisch',
      'tag.house': 'House',
      'tag.soul': 'Soul',
      'tag.reggae': 'Reggae',
      'tag.latin': 'Latin',
      'tag.metal': 'Metal',
      'tag.blues': 'Blues',
      'tag.chillout': 'Chill-out',
      'tag.indie': 'Indie',
      'tag.alternative': 'Alternatief',
      'tag.folk': 'Folk',
      'tag.world': 'Wereldmuziek',
      'tag.top40': 'Top 40',
      'tag.s60': 'Jaren 60',
      'tag.s70': 'Jaren 70',
      'tag.s80': 'Jaren 80',
      'tag.s90': 'Jaren 90',
      'tag.rnb': 'R&B',
      'tag.music': 'Muziek',
      'tag.newsTalk': 'Nieuws en praatprogramma\'s',
      'tag.culture': 'Cultuur',
      'tag.religious': 'Religieus',
      'tag.kids': 'Kinderen',
      'tag.local': 'Lokaal',
      'tag.regional': 'Regionaal',
      'tag.public': 'Publieke omroep',
      'tag.college': 'Studentenradio',
      'tag.community': 'Gemeenschapsradio',
      'tag.variety': 'Gevarieerd',
      'tag.comedy': 'Comedy',
      'tag.politics': 'Politiek',

      'map.world': 'Wereld',
      'map.random': 'Willekeurig',
      'map.loading': 'Kaart laden…',
      'map.fail.t': 'De kaart kan nu niet worden geladen',
      'map.fail.p': 'Controleer je verbinding of een blokkering van externe scripts. Bladeren en Zoeken werken gewoon.',
      'map.count': '{n} zenders op de kaart',
      'map.none': 'Geen zenders met een locatie in dit land. Probeer Wereld.',
      'map.near': 'In de buurt',
      'map.count1': '1 zender op de kaart',
      'map.s.ph': 'Zoek een land of plaats',
      'map.s.label': 'Zoek op de kaart een land of plaats',
      'map.s.clear': 'Zoekveld wissen',
      'map.s.countries': 'Landen',
      'map.s.places': 'Plaatsen',
      'map.s.recent': 'Recent gezocht',
      'map.s.none': 'Niets gevonden voor “{q}”',
      'map.s.busy': 'Plaatsen zoeken…',
      'map.s.around': '{n} zenders rond {p}',
      'map.s.around1': '1 zender rond {p}',
      'map.s.empty': 'Geen zenders met een locatie gevonden rond {p}',
      'map.s.country': 'Land',

      'detail.website': 'Website',
      'detail.share': 'Delen',
      'detail.fav': 'Favoriet',
      'detail.similar': 'Vergelijkbare zenders',
      'detail.codec': 'Codec',
      'detail.bitrate': 'Bitrate',
      'detail.lang': 'Taal',
      'detail.votes': 'Stemmen',
      'detail.clicks': 'Luisteraars',
      'detail.hls': 'HLS',
      'detail.nf': 'Deze zender is niet gevonden.',
      'detail.np': 'Nu aan het spelen',

      'player.live': 'Live',
      'player.prev': 'Vorige zender',
      'player.next': 'Volgende zender',
      'player.sleep': 'Slaaptimer',
      'player.info': 'Zenderinfo',
      'player.share': 'Delen',
      'song.played': 'Gespeelde titels',
      'song.none': 'Nog geen titels van deze zender',
      'song.copy': 'Titel kopiëren',
      'song.copied': 'Titel gekopieerd',
      'song.keep': 'Nummer bewaren',
      'song.kept': 'Bewaard als {file}',
      'song.kept.late': 'Bewaard zonder het begin, dat al voorbij was: {file}',
      'song.keep.err': 'Dit nummer kon niet worden bewaard',
      'heard.tab': 'Gehoord',
      'heard.empty': 'Titels die zenders sturen terwijl je luistert, verschijnen hier',
      'heard.search': 'Zoek deze titel op het web',
      'heard.confirm': 'Alle gehoorde titels wissen?',
      'set.playLast': 'Laatste zender afspelen bij het starten',
      'set.playLast.p': 'Anders staat hij klaar in de speler',
      'set.songNotice': 'Melding bij een nieuw nummer',
      'set.songNotice.p': 'Als Kavo op de achtergrond staat',
      'set.playOn': 'Blijven spelen als het venster dicht is',
      'set.playOn.p': 'Kavo speelt door tot je afsluit; open het opnieuw om het venster terug te zien',
      'playon.reason': 'Kavo speelt af',
      'playon.notShown': 'Het venster kon niet opnieuw openen; het geluid speelt door.',
      'player.open': 'Speler openen',
      'player.full': 'Speler',
      'live.start': 'Nu speelt: {n}',
      'live.song': 'Nu op de radio: {s}',
      'player.volume': 'Volume',
      'player.mute': 'Geluid uit',
      'player.unmute': 'Geluid aan',
      'player.volMax': 'Volle sterkte',
      'player.loading': 'Verbinden…',
      'player.reconnecting': 'Opnieuw verbinden…',
      'player.playing': 'Nu live',
      'player.paused': 'Gepauzeerd',
      'player.stopped': 'Gestopt',
      'player.err': 'Deze zender is nu niet bereikbaar',

      'sleep.off': 'Uit',
      'sleep.min': '{n} min',
      'sleep.left': 'Stopt over {t}',
      'sleep.set': 'Slaaptimer: {n} minuten',
      'sleep.cleared': 'Slaaptimer uit',
      'sleep.done': 'Slaaptimer: radio gestopt',
      'host.lost': 'Kavo kon niet verder spelen: de stream is niet meer te bereiken.',
      'sleep.eoe': 'Einde van aflevering',
      'sleep.eoe.set': 'Slaaptimer: einde van aflevering',
      'sleep.eoe.done': 'Slaaptimer: aflevering afgelopen',

      'search.ph': 'Zenders, genres, steden…',
      'search.world': 'Wereldwijd',
      'search.genres': 'Populaire genres',
      'search.recent': 'Recent gezocht',
      'search.clear': 'Wissen',
      'search.remove': '{q} uit Recent gezocht verwijderen',
      'search.none': 'Niets gevonden voor "{q}"',
      'search.results': 'Resultaten',

      'lib.fav': 'Favorieten',
      'lib.recent': 'Recent',
      'lib.mine': 'Mijn zenders',
      'mine.add': 'Zender toevoegen',
      'mine.notfound': 'Niet gevonden? Voeg een zender toe met zijn adres',
      'mine.empty': 'Zenders die je zelf toevoegt, met hun adres of uit een afspeellijst, staan hier',
      'mine.address': 'Adres van de stream of afspeellijst',
      'mine.check': 'Controleren',
      'mine.checking': 'Controleren…',
      'mine.name': 'Naam',
      'mine.picture': 'Adres van het plaatje',
      'mine.country': 'Land (code, bv. NL)',
      'mine.tags': 'Genres, met komma’s ertussen',
      'mine.save': 'Bewaren',
      'mine.edit': 'Bewerken',
      'mine.remove': 'Verwijderen',
      'mine.added': 'Toegevoegd aan Mijn zenders',
      'mine.saved': 'Wijzigingen bewaard',
      'mine.removed': 'Zender verwijderd',
      'mine.undo': 'Ongedaan maken',
      'mine.known': 'Deze zender staat al in de gids',
      'mine.useKnown': 'Bewaar hem in je favorieten',
      'mine.heard': 'Geluid ontvangen',
      'mine.err.scheme': 'Dit is geen webadres: alleen http en https',
      'mine.err.page': 'Dit adres geeft een webpagina, geen stream',
      'mine.err.picture': 'Dit adres geeft een plaatje, geen stream',
      'mine.err.json': 'Dit adres geeft gegevens (JSON), geen stream',
      'mine.err.loop': 'Deze afspeellijst verwijst naar zichzelf',
      'mine.err.deep': 'Deze afspeellijst is meer dan 5 lagen diep genest',
      'mine.err.empty': 'Deze afspeellijst noemt geen speelbare stream',
      'mine.err.silent': 'Binnen 10 seconden kwam er geen geluid',
      'mine.err.status': 'De server weigert dit adres',
      'mine.err.redirects': 'Dit adres stuurt meer dan 5 keer door',
      'mine.err.unreachable': 'Dit adres is niet bereikbaar of geeft geen geluid',
      'mine.err.had': 'Deze zender staat al in Mijn zenders',
      'mine.err.full': 'Mijn zenders is vol: hoogstens 1.000 zenders',
      'mine.err.bad': 'Een naam en een webadres zijn nodig',
      'mine.none': 'Er zijn geen eigen zenders om te exporteren',
      'set.importList': 'Afspeellijst importeren',
      'set.importList.p': '.m3u, .m3u8, .pls of .xspf: elke zender komt in Mijn zenders',
      'set.exportMine': 'Mijn zenders',
      'list.filter': 'Afspeellijsten',
      'list.save': 'Mijn zenders exporteren',
      'list.bad': 'Dit is geen bruikbare afspeellijst',
      'list.skipped': 'Overgeslagen: {n}',
      'list.why.bad': '{n} zonder webadres',
      'list.why.twice': '{n} dubbel',
      'list.why.limit': '{n} voorbij de 1.000',
      'list.why.full': '{n} want Mijn zenders is vol',
      'lib.empty': 'Klik op het hartje bij een zender om hem hier te bewaren',
      'lib.empty.r': 'Zenders die je hebt beluisterd, verschijnen hier',
      'lib.new': 'Nieuw',
      'lib.new.empty': 'Nieuwe afleveringen van je favoriete podcasts verschijnen hier',
      'lib.seenAll': 'Alles gezien',
      'lib.clear': 'Wissen',
      'lib.remove': 'Verwijder uit favorieten',

      'set.discover': 'Ontdekken',
      'set.moreApps': 'Meer apps van de ontwikkelaar',
      'set.moreAppsSub': 'Ook voor iPhone, iPad en Android',
      'set.view': 'Bekijk',
      'set.country': 'Land',
      'set.region': 'Regio',
      'set.lang': 'Taal',
      'set.system': 'Systeem',
      'set.tune': 'Openingsmelodie',
      'set.tune.p': 'Speelt bij het starten van Kavo',
      'set.data': 'Gegevens',
      'set.clearR': 'Recent wissen',
      'set.clearF': 'Favorieten wissen',
      'set.confirmR': 'Alle recente zenders wissen?',
      'set.confirmF': 'Alle favorieten wissen?',
      'set.about': 'Over',
      'set.version': 'Versie',
      'set.site': 'Website',
      'set.privacy': 'Privacy',
      'set.terms': 'Voorwaarden',
      'set.credit': 'Zendergegevens: Radio Browser (community)',
      'set.credit.p': 'Alle zenders komen uit de open community-database Radio Browser. Ontbreekt er een? Voeg hem daar toe.',
      'set.done': 'Gewist',
      'set.export': 'Exporteren',
      'set.export.p': 'Als OPML-bestand, voor andere apps',
      'set.exportPods': 'Podcasts',
      'set.exportStations': 'Zenders',
      'set.import': 'Importeren',
      'set.import.p': 'Podcasts en zenders uit een OPML-bestand, tot 5 MB en 5.000 items',
      'opml.busy': 'Importeren…',
      'opml.done': 'Import klaar',
      'opml.added': 'Toegevoegd: {n}',
      'opml.had': 'Stond er al: {n}',
      'opml.missing': 'Niet gevonden: {n}',
      'opml.big': 'Dit bestand is te groot: tot 5 MB en 5.000 items',
      'opml.bad': 'Dit is geen bruikbaar OPML-bestand',
      'opml.filter': 'OPML-bestanden',
      'opml.save.st': 'Zenders exporteren',
      'opml.save.pod': 'Podcasts exporteren',
      'opml.open': 'Podcasts en zenders importeren',
      'opml.none.st': 'Er zijn geen favoriete zenders om te exporteren',
      'opml.none.pod': 'Er zijn geen favoriete podcasts om te exporteren',
      'opml.saved': 'Opgeslagen als {file}',
      'opml.downloaded': '{file} staat in je downloads',
      'opml.saveErr': 'Het bestand kon niet worden opgeslagen',
      'set.privacyH': 'Privacy',
      'set.stats': 'Anonieme gebruiksstatistieken',
      'set.pc': '{os}-pc',
      'set.noStats': 'Deze versie van Kavo verstuurt geen gebruiksstatistieken.',
      'set.stats.p': 'Geen persoonsgegevens. Alleen het type apparaat ({device}), de {os}- en app-versie, het land en de taal die je in Kavo koos en een willekeurig installatienummer worden verstuurd, hooguit twee keer per dag, zodat we zien hoeveel mensen Kavo gebruiken.',

      'toast.fav': 'Bewaard in je favorieten',
      'toast.unfav': 'Verwijderd uit je favorieten',
      'toast.copied': 'Link gekopieerd',
      'toast.unsaved': 'Niet bewaard: de opslag van Kavo is vol',
      'toast.region': '{r} is nu je regio',

      'err.load': 'Laden is niet gelukt',
      'err.load.p': 'Controleer je verbinding en probeer het opnieuw.',

      'share.text': 'Luister naar {n} op Kavo',

      'nav.label': 'Hoofdmenu',

      'pod.title': 'Podcasts',
      'pod.top': 'Top 50 in {c}',
      'pod.genres': 'Genres',
      'pod.search': 'Zoek podcasts',
      'pod.popular': 'Populaire podcasts in {c}',
      'pod.new': 'Nieuwe afleveringen',
      'pod.continue': 'Verder met afleveringen',
      'pod.follow': 'Favoriet',
      'pod.following': 'In favorieten',
      'pod.favs': 'Favoriete podcasts',
      'pod.fav.add': 'Podcast aan favorieten toevoegen',
      'pod.fav.remove': 'Podcast uit favorieten verwijderen',
      'pod.playLatest': 'Speel nieuwste',
      'pod.episodes': 'Afleveringen',
      'pod.eps': '{n} afleveringen',
      'pod.ep1': '1 aflevering',
      'pod.epsOf': 'de laatste {n} van {total}',
      'pod.sortNew': 'Nieuwste',
      'pod.sortOld': 'Oudste',
      'pod.more': 'Meer lezen',
      'pod.less': 'Minder',
      'pod.played': 'Beluisterd',
      'pod.newDot': 'Nieuw',
      'pod.newN': '{n} nieuw',
      'pod.left': 'nog {t}',
      'pod.nf': 'Deze podcast is niet gevonden.',
      'pod.epnf': 'Deze aflevering is niet gevonden.',
      'pod.noeps': 'Geen afleveringen gevonden.',
      'pod.toast.follow': '{n} staat in je favorieten',
      'pod.toast.unfollow': '{n} is uit je favorieten verwijderd',
      'pod.lib.empty': 'Klik op het hartje bij een podcast om hem hier te bewaren',
      'pod.lib.find': 'Ontdek podcasts',
      'pod.none': 'Geen podcasts gevonden voor "{q}"',
      'pod.back15': '15 seconden terug',
      'pod.fwd30': '30 seconden vooruit',
      'pod.speed': 'Snelheid',
      'pod.prev': 'Vorige aflevering',
      'pod.next': 'Volgende aflevering',
      // The host's status icon, while the window is closed, with "play" and "pause".
      'tray.show': 'Kavo tonen',
      'tray.next': 'Volgende',
      'tray.prev': 'Vorige',
      'tray.quit': 'Afsluiten',
      'upn.title': 'Wachtrij',
      'upn.next': 'Hierna afspelen',
      'upn.add': 'Toevoegen aan wachtrij',
      'upn.remove': 'Uit wachtrij halen',
      'upn.clear': 'Alles wissen',
      'upn.clear.q': 'Alles uit de wachtrij halen?',
      'upn.empty': 'Nog niets in de wachtrij. Kies bij een aflevering "Hierna afspelen" of "Toevoegen aan wachtrij".',
      'upn.hint': 'Sleep een aflevering, of verplaats haar met Alt+↑ en Alt+↓',
      'upn.more': 'Meer: {t}',
      'upn.pos': '{n} van {total}: {t}',
      'upn.toast.next': 'Speelt hierna: {t}',
      'upn.toast.add': 'Toegevoegd aan wachtrij: {t}',
      'upn.toast.remove': 'Uit wachtrij gehaald: {t}',
      'upn.toast.full': 'De wachtrij is vol ({n} afleveringen)',
      'upn.toast.unsaved': 'De wachtrij kon niet worden bewaard',
      'upn.auto': 'Doorgaan met de wachtrij',
      'upn.auto.p': 'Na een aflevering begint de volgende uit de wachtrij',
      'new.autoDl': 'Nieuwe afleveringen downloaden',
      'new.autoQ': 'Nieuwe afleveringen aan de wachtrij toevoegen',
      'set.epNotice': 'Melding bij nieuwe afleveringen',
      'set.epNotice.p': 'Eén melding per ronde langs je podcasts',
      'new.notice1': '1 nieuwe aflevering',
      'new.notice': '{n} nieuwe afleveringen',
      'upn.played': 'Markeren als beluisterd',
      'upn.unplayed': 'Markeren als niet beluisterd',
      'upn.hide': 'Beluisterde verbergen',
      'pod.seek': 'Positie',
      'pod.info': 'Aflevering',
      'pod.show': 'Podcast',
      'pod.err': 'Deze aflevering kan nu niet worden afgespeeld',
      'pod.ph': 'Podcasts, makers, onderwerpen…',
      'pod.results': '{n} podcasts',
      'pod.result1': '1 podcast',
      'pod.genreFail': 'Genres zijn nu niet beschikbaar.',

      'seg.stations': 'Zenders',
      'seg.podcasts': 'Podcasts',

      'pg.1489': 'Nieuws',
      'pg.1303': 'Comedy',
      'pg.1545': 'Sport',
      'pg.1488': 'True crime',
      'pg.1324': 'Maatschappij & cultuur',
      'pg.1321': 'Zakelijk',
      'pg.1512': 'Gezondheid',
      'pg.1487': 'Geschiedenis',
      'pg.1533': 'Wetenschap',
      'pg.1318': 'Technologie',
      'pg.1305': 'Kinderen & gezin',
      'pg.1310': 'Muziek',

      'lib.downloads': 'Downloads',
      'dl.download': 'Downloaden',
      'dl.pause': 'Download pauzeren',
      'dl.resume': 'Download hervatten',
      'dl.cancel': 'Download annuleren',
      'dl.delete': 'Download verwijderen',
      'dl.waiting': 'Wacht…',
      'dl.retrying': 'Wacht op netwerk…',
      'dl.done': 'Gedownload',
      'dl.progress': '{pct} % · {mb}',
      'dl.mb': '{mb} MB',
      'dl.total': 'Samen {size}',
      'dl.deleteAll': 'Alles verwijderen',
      'dl.confirmAll': 'Alle downloads verwijderen?',
      'dl.empty': 'Nog geen downloads. Download een aflevering om haar zonder netwerk te beluisteren.',
      'dl.freed': '{size} vrijgemaakt',
      'dl.askUnplayed': 'De downloads nemen meer ruimte in dan de limiet en alleen onbeluisterde zijn over. Ook die verwijderen, de oudste eerst?',
      'dl.err.disk': 'De schijf is vol: de download is gestopt',
      'dl.err.page': 'Dit adres geeft een webpagina, geen geluid',
      'dl.err.status': 'De server weigert deze download',
      'dl.err.other': 'Downloaden lukt niet',
      'set.dlPlayed': 'Beluisterde downloads verwijderen',
      'set.dlNever': 'Nooit',
      'set.dl1': 'Na 1 dag',
      'set.dl7': 'Na 7 dagen',
      'set.dlLimit': 'Ruimtelimiet',
      'set.dlNone': 'Geen'
    },
    en: {
      'splash.skip': 'Skip',

      'tab.discover': 'Discover',
      'tab.browse': 'Browse',
      'tab.map': 'Map',
      'tab.search': 'Search',
      'tab.library': 'Library',
      'tab.settings': 'Settings',

      'greet.morning': 'Good morning',
      'greet.afternoon': 'Good afternoon',
      'greet.evening': 'Good evening',
      'greet.night': 'Good night',

      'country.title': 'Choose your country',
      'country.sub': 'You can always change this later',
      'country.search': 'Search for a country',
      'country.suggested': 'Suggested',
      'country.all': 'All countries',
      'country.none': 'No country found',

      'stations': '{n} stations',
      'station1': '1 station',
      'all': 'See all',
      'listen': 'Listen',
      'info': 'Info',
      'play': 'Play',
      'pause': 'Pause',
      'retry': 'Try again',
      'back': 'Back',
      'close': 'Close',
      'more': 'More',
      'yes': 'yes',
      'no': 'no',
      'kbps': '{n} kbps',
      'empty': 'No stations here yet.',
      'home': 'Go to the website',

      'row.continue': 'Continue listening',
      'row.local': 'Local',
      'row.popular': 'Popular in {c}',
      'row.trending': 'Trending',
      'row.favorites': 'Your favourites',
      'row.genres': 'Genres',
      'row.genre': '{g} in {c}',

      'local.pick': 'Choose your region',
      'local.pick.sub': 'Stations from your own province or state, right here on Discover.',
      'local.make': 'Make this my region',
      'local.is': 'Your region',
      'local.regions': 'Regions in {c}',
      'local.none': 'No regions found for this country.',
      'local.filter': 'Search for a region',
      'local.change': 'Change region',

      'browse.local': 'Local',
      'browse.music': 'Music',
      'browse.news': 'News & Talk',
      'browse.sports': 'Sports',
      'browse.lang': 'By language',
      'browse.map': 'World map',
      'browse.top': 'Top 100 worldwide',
      'browse.local.sub': 'Your province or state',
      'browse.music.sub': 'From pop to classical',
      'browse.news.sub': 'News, talk and debate',
      'browse.sports.sub': 'Live commentary',
      'browse.lang.sub': 'Radio in every language',
      'browse.map.sub': 'Spin the globe',
      'browse.top.sub': 'Most listened',
      'browse.pod': 'Podcasts',
      'browse.pod.sub': 'Top charts, favourites and resume',

      'news.news': 'News',
      'news.talk': 'Talk',

      'g.pop': 'Pop',
      'g.news': 'News',
      'g.rock': 'Rock',
      'g.dance': 'Dance',
      'g.jazz': 'Jazz',
      'g.classical': 'Classical',
      'g.hits': 'Hits',
      'g.talk': 'Talk',
      'g.sports': 'Sports',
      'g.oldies': 'Oldies',
      'g.hiphop': 'Hip-hop',
      'g.country': 'Country',
      'g.ambient': 'Ambient',
      'g.christian': 'Christian',

      'genre.world': 'Few stations in {c}, so showing worldwide.',

      'tag.electronic': 'Electronic',
      'tag.house': 'House',
      'tag.soul': 'Soul',
      'tag.reggae': 'Reggae',
      'tag.latin': 'Latin',
      'tag.metal': 'Metal',
      'tag.blues': 'Blues',
      'tag.chillout': 'Chill-out',
      'tag.indie': 'Indie',
      'tag.alternative': 'Alternative',
      'tag.folk': 'Folk',
      'tag.world': 'World music',
      'tag.top40': 'Top 40',
      'tag.s60': '60s',
      'tag.s70': '70s',
      'tag.s80': '80s',
      'tag.s90': '90s',
      'tag.rnb': 'R&B',
      'tag.music': 'Music',
      'tag.newsTalk': 'News talk',
      'tag.culture': 'Culture',
      'tag.religious': 'Religious',
      'tag.kids': 'Children',
      'tag.local': 'Local',
      'tag.regional': 'Regional',
      'tag.public': 'Public radio',
      'tag.college': 'College radio',
      'tag.community': 'Community radio',
      'tag.variety': 'Variety',
      'tag.comedy': 'Comedy',
      'tag.politics': 'Politics',

      'map.world': 'World',
      'map.random': 'Random',
      'map.loading': 'Loading map…',
      'map.fail.t': 'The map can\'t be loaded right now',
      'map.fail.p': 'Check your connection or anything blocking external scripts. Browse and Search still work.',
      'map.count': '{n} stations on the map',
      'map.none': 'No stations with a location in this country. Try World.',
      'map.near': 'Nearby',
      'map.count1': '1 station on the map',
      'map.s.ph': 'Search a country or place',
      'map.s.label': 'Search the map for a country or place',
      'map.s.clear': 'Clear search',
      'map.s.countries': 'Countries',
      'map.s.places': 'Places',
      'map.s.recent': 'Recent searches',
      'map.s.none': 'Nothing found for “{q}”',
      'map.s.busy': 'Searching places…',
      'map.s.around': '{n} stations around {p}',
      'map.s.around1': '1 station around {p}',
      'map.s.empty': 'No stations with a location found around {p}',
      'map.s.country': 'Country',

      'detail.website': 'Website',
      'detail.share': 'Share',
      'detail.fav': 'Favourite',
      'detail.similar': 'Similar stations',
      'detail.codec': 'Codec',
      'detail.bitrate': 'Bitrate',
      'detail.lang': 'Language',
      'detail.votes': 'Votes',
      'detail.clicks': 'Listeners',
      'detail.hls': 'HLS',
      'detail.nf': 'This station could not be found.',
      'detail.np': 'Now playing',

      'player.live': 'Live',
      'player.prev': 'Previous station',
      'player.next': 'Next station',
      'player.sleep': 'Sleep timer',
      'player.info': 'Station info',
      'player.share': 'Share',
      'song.played': 'Played titles',
      'song.none': 'No titles from this station yet',
      'song.copy': 'Copy title',
      'song.copied': 'Title copied',
      'song.keep': 'Keep song',
      'song.kept': 'Saved as {file}',
      'song.kept.late': 'Saved without its start, which had passed: {file}',
      'song.keep.err': 'This song could not be saved',
      'heard.tab': 'Heard',
      'heard.empty': 'Titles that stations send while you listen show up here',
      'heard.search': 'Search the web for this title',
      'heard.confirm': 'Clear all titles heard?',
      'set.playLast': 'Play the last station when Kavo starts',
      'set.playLast.p': 'Otherwise it waits in the player',
      'set.songNotice': 'Notify on song change',
      'set.songNotice.p': 'While Kavo is in the background',
      'set.playOn': 'Keep playing when the window is closed',
      'set.playOn.p': 'Kavo plays on until you quit; open it again to see the window',
      'playon.reason': 'Kavo is playing',
      'playon.notShown': 'The window could not open again; the sound plays on.',
      'player.open': 'Open player',
      'player.full': 'Player',
      'live.start': 'Now playing: {n}',
      'live.song': 'On air now: {s}',
      'player.volume': 'Volume',
      'player.mute': 'Mute',
      'player.unmute': 'Unmute',
      'player.volMax': 'Full volume',
      'player.loading': 'Connecting…',
      'player.reconnecting': 'Reconnecting…',
      'player.playing': 'Live now',
      'player.paused': 'Paused',
      'player.stopped': 'Stopped',
      'player.err': 'This station can\'t be reached right now',

      'sleep.off': 'Off',
      'sleep.min': '{n} min',
      'sleep.left': 'Stops in {t}',
      'sleep.set': 'Sleep timer: {n} minutes',
      'sleep.cleared': 'Sleep timer off',
      'sleep.done': 'Sleep timer: radio stopped',
      'host.lost': 'Kavo could not play on: the stream can no longer be reached.',
      'sleep.eoe': 'End of episode',
      'sleep.eoe.set': 'Sleep timer: end of episode',
      'sleep.eoe.done': 'Sleep timer: episode finished',

      'search.ph': 'Stations, genres, cities…',
      'search.world': 'Worldwide',
      'search.genres': 'Popular genres',
      'search.recent': 'Recent searches',
      'search.clear': 'Clear',
      'search.remove': 'Remove {q} from recent searches',
      'search.none': 'Nothing found for "{q}"',
      'search.results': 'Results',

      'lib.fav': 'Favourites',
      'lib.recent': 'Recent',
      'lib.mine': 'My stations',
      'mine.add': 'Add a station',
      'mine.notfound': 'Not found? Add a station by its address',
      'mine.empty': 'Stations you add yourself, by their address or from a playlist, show up here',
      'mine.address': 'Stream or playlist address',
      'mine.check': 'Check',
      'mine.checking': 'Checking…',
      'mine.name': 'Name',
      'mine.picture': 'Picture address',
      'mine.country': 'Country (code, e.g. NL)',
      'mine.tags': 'Tags, separated by commas',
      'mine.save': 'Save',
      'mine.edit': 'Edit',
      'mine.remove': 'Remove',
      'mine.added': 'Added to My stations',
      'mine.saved': 'Changes saved',
      'mine.removed': 'Station removed',
      'mine.undo': 'Undo',
      'mine.known': 'This station is already in the directory',
      'mine.useKnown': 'Save it to your favourites',
      'mine.heard': 'Sound received',
      'mine.err.scheme': 'This is not a web address: only http and https',
      'mine.err.page': 'This address gives a web page, not a stream',
      'mine.err.picture': 'This address gives a picture, not a stream',
      'mine.err.json': 'This address gives data (JSON), not a stream',
      'mine.err.loop': 'This playlist points to itself',
      'mine.err.deep': 'This playlist is nested more than 5 deep',
      'mine.err.empty': 'This playlist names no playable stream',
      'mine.err.silent': 'No sound arrived within 10 seconds',
      'mine.err.status': 'The server refuses this address',
      'mine.err.redirects': 'This address redirects more than 5 times',
      'mine.err.unreachable': 'This address cannot be reached or gives no sound',
      'mine.err.had': 'This station is already in My stations',
      'mine.err.full': 'My stations is full: at most 1,000 stations',
      'mine.err.bad': 'A name and a web address are needed',
      'mine.none': 'There are no stations of your own to export',
      'set.importList': 'Import a playlist',
      'set.importList.p': '.m3u, .m3u8, .pls or .xspf: each station goes into My stations',
      'set.exportMine': 'My stations',
      'list.filter': 'Playlists',
      'list.save': 'Export My stations',
      'list.bad': 'This is not a usable playlist',
      'list.skipped': 'Skipped: {n}',
      'list.why.bad': '{n} without a web address',
      'list.why.twice': '{n} twice',
      'list.why.limit': '{n} beyond 1,000',
      'list.why.full': '{n} as My stations is full',
      'lib.empty': 'Click the heart on a station to keep it here',
      'lib.empty.r': 'Stations you\'ve listened to show up here',
      'lib.new': 'New',
      'lib.new.empty': 'New episodes of your favourite podcasts show up here',
      'lib.seenAll': 'Mark all as seen',
      'lib.clear': 'Clear',
      'lib.remove': 'Remove from favourites',

      'set.discover': 'Discover',
      'set.moreApps': 'More apps from the developer',
      'set.moreAppsSub': 'Also for iPhone, iPad and Android',
      'set.view': 'View',
      'set.country': 'Country',
      'set.region': 'Region',
      'set.lang': 'Language',
      'set.system': 'System',
      'set.tune': 'Start-up tune',
      'set.tune.p': 'Plays as Kavo starts',
      'set.data': 'Data',
      'set.clearR': 'Clear recent',
      'set.clearF': 'Clear favourites',
      'set.confirmR': 'Clear all recent stations?',
      'set.confirmF': 'Clear all favourites?',
      'set.about': 'About',
      'set.version': 'Version',
      'set.site': 'Website',
      'set.privacy': 'Privacy',
      'set.terms': 'Terms',
      'set.credit': 'Station data: Radio Browser (community)',
      'set.credit.p': 'All stations come from the open community database Radio Browser. Missing one? Add it there.',
      'set.done': 'Cleared',
      'set.export': 'Export',
      'set.export.p': 'As an OPML file, for other apps',
      'set.exportPods': 'Podcasts',
      'set.exportStations': 'Stations',
      'set.import': 'Import',
      'set.import.p': 'Podcasts and stations from an OPML file, up to 5 MB and 5,000 entries',
      'opml.busy': 'Importing…',
      'opml.done': 'Import finished',
      'opml.added': 'Added: {n}',
      'opml.had': 'Already there: {n}',
      'opml.missing': 'Not found: {n}',
      'opml.big': 'This file is too big: up to 5 MB and 5,000 entries',
      'opml.bad': 'This isn\'t a usable OPML file',
      'opml.filter': 'OPML files',
      'opml.save.st': 'Export stations',
      'opml.save.pod': 'Export podcasts',
      'opml.open': 'Import podcasts and stations',
      'opml.none.st': 'There are no favourite stations to export',
      'opml.none.pod': 'There are no favourite podcasts to export',
      'opml.saved': 'Saved as {file}',
      'opml.downloaded': '{file} is in your downloads',
      'opml.saveErr': 'The file could not be saved',
      'set.privacyH': 'Privacy',
      'set.stats': 'Anonymous usage statistics',
      'set.pc': '{os} PC',
      'set.noStats': 'This build of Kavo sends no usage statistics.',
      'set.stats.p': 'No personal data. Only the device type ({device}), the {os} and app version, the country and language you chose in Kavo and a random install number are sent, at most twice a day, so we can see how many people use Kavo.',

      'toast.fav': 'Saved to your favourites',
      'toast.unfav': 'Removed from your favourites',
      'toast.copied': 'Link copied',
      'toast.unsaved': 'Not saved: Kavo\'s storage is full',
      'toast.region': '{r} is now your region',

      'err.load': 'Couldn\'t load this',
      'err.load.p': 'Check your connection and try again.',

      'share.text': 'Listen to {n} on Kavo',

      'nav.label': 'Main menu',

      'pod.title': 'Podcasts',
      'pod.top': 'Top 50 in {c}',
      'pod.genres': 'Genres',
      'pod.search': 'Search podcasts',
      'pod.popular': 'Popular podcasts in {c}',
      'pod.new': 'New episodes',
      'pod.continue': 'Continue episodes',
      'pod.follow': 'Favourite',
      'pod.following': 'In favourites',
      'pod.favs': 'Favourite podcasts',
      'pod.fav.add': 'Add podcast to favourites',
      'pod.fav.remove': 'Remove podcast from favourites',
      'pod.playLatest': 'Play latest',
      'pod.episodes': 'Episodes',
      'pod.eps': '{n} episodes',
      'pod.ep1': '1 episode',
      'pod.epsOf': 'the latest {n} of {total}',
      'pod.sortNew': 'Newest',
      'pod.sortOld': 'Oldest',
      'pod.more': 'Read more',
      'pod.less': 'Less',
      'pod.played': 'Played',
      'pod.newDot': 'New',
      'pod.newN': '{n} new',
      'pod.left': '{t} left',
      'pod.nf': 'This podcast could not be found.',
      'pod.epnf': 'This episode could not be found.',
      'pod.noeps': 'No episodes found.',
      'pod.toast.follow': '{n} is in your favourites',
      'pod.toast.unfollow': '{n} was removed from your favourites',
      'pod.lib.empty': 'Click the heart on a podcast to keep it here',
      'pod.lib.find': 'Discover podcasts',
      'pod.none': 'No podcasts found for "{q}"',
      'pod.back15': 'Back 15 seconds',
      'pod.fwd30': 'Forward 30 seconds',
      'pod.speed': 'Speed',
      'pod.prev': 'Previous episode',
      'pod.next': 'Next episode',
      // The host's status icon, while the window is closed, with "play" and "pause".
      'tray.show': 'Show Kavo',
      'tray.next': 'Next',
      'tray.prev': 'Previous',
      'tray.quit': 'Quit',
      'upn.title': 'Up Next',
      'upn.next': 'Play next',
      'upn.add': 'Add to Up Next',
      'upn.remove': 'Remove from Up Next',
      'upn.clear': 'Clear all',
      'upn.clear.q': 'Remove everything from Up Next?',
      'upn.empty': 'Nothing in Up Next yet. Choose "Play next" or "Add to Up Next" on an episode.',
      'upn.hint': 'Drag an episode, or move it with Alt+↑ and Alt+↓',
      'upn.more': 'More: {t}',
      'upn.pos': '{n} of {total}: {t}',
      'upn.toast.next': 'Plays next: {t}',
      'upn.toast.add': 'Added to Up Next: {t}',
      'upn.toast.remove': 'Removed from Up Next: {t}',
      'upn.toast.full': 'Up Next is full ({n} episodes)',
      'upn.toast.unsaved': 'Up Next could not be saved',
      'upn.auto': 'Continue with Up Next',
      'upn.auto.p': 'When an episode ends, the next one in Up Next starts',
      'new.autoDl': 'Download new episodes',
      'new.autoQ': 'Add new episodes to Up Next',
      'set.epNotice': 'Notify about new episodes',
      'set.epNotice.p': 'One notice per round past your podcasts',
      'new.notice1': '1 new episode',
      'new.notice': '{n} new episodes',
      'upn.played': 'Mark as played',
      'upn.unplayed': 'Mark as unplayed',
      'upn.hide': 'Hide played',
      'pod.seek': 'Position',
      'pod.info': 'Episode',
      'pod.show': 'Podcast',
      'pod.err': 'This episode can\'t be played right now',
      'pod.ph': 'Podcasts, creators, topics…',
      'pod.results': '{n} podcasts',
      'pod.result1': '1 podcast',
      'pod.genreFail': 'Genres aren\'t available right now.',

      'seg.stations': 'Stations',
      'seg.podcasts': 'Podcasts',

      'pg.1489': 'News',
      'pg.1303': 'Comedy',
      'pg.1545': 'Sports',
      'pg.1488': 'True crime',
      'pg.1324': 'Society & culture',
      'pg.1321': 'Business',
      'pg.1512': 'Health',
      'pg.1487': 'History',
      'pg.1533': 'Science',
      'pg.1318': 'Technology',
      'pg.1305': 'Kids & family',
      'pg.1310': 'Music',

      'lib.downloads': 'Downloads',
      'dl.download': 'Download',
      'dl.pause': 'Pause download',
      'dl.resume': 'Resume download',
      'dl.cancel': 'Cancel download',
      'dl.delete': 'Delete download',
      'dl.waiting': 'Waiting…',
      'dl.retrying': 'Waiting for the network…',
      'dl.done': 'Downloaded',
      'dl.progress': '{pct} % · {mb}',
      'dl.mb': '{mb} MB',
      'dl.total': 'Total {size}',
      'dl.deleteAll': 'Delete all',
      'dl.confirmAll': 'Delete all downloads?',
      'dl.empty': 'No downloads yet. Download an episode to listen to it without a network.',
      'dl.freed': '{size} freed',
      'dl.askUnplayed': 'Downloads take more space than the limit and only unplayed ones are left. Delete those too, oldest first?',
      'dl.err.disk': 'The disk is full: the download stopped',
      'dl.err.page': 'This address gives a web page, not sound',
      'dl.err.status': 'The server refuses this download',
      'dl.err.other': 'The download did not work',
      'set.dlPlayed': 'Delete played downloads',
      'set.dlNever': 'Never',
      'set.dl1': 'After 1 day',
      'set.dl7': 'After 7 days',
      'set.dlLimit': 'Space limit',
      'set.dlNone': 'None'
    }
  };

  // Published so that checks can compare the two tables key by key.
  T.S = S;

  function lang() {
    return T.store ? T.store.lang : 'nl';
  }

  T.t = function (key, vars) {
    var text = S[lang()][key] || S.nl[key] || key;
    if (!vars) return text;
    return text.replace(/\{([A-Za-z0-9_]+)\}/g, function (whole, name) {
      var v = vars[name];
      return v == null ? whole : String(v);
    });
  };

  T.locale = function () {
    return lang() === 'nl' ? 'nl-NL' : 'en-GB';
  };

  // Intl services are costly to make, so each is made once per language and options.
  var intlCache = {};
  function intl(kind, tag, make) {
    var key = kind + '|' + tag;
    if (!(key in intlCache)) {
      try { intlCache[key] = make(); } catch (e) { intlCache[key] = null; }
    }
    return intlCache[key];
  }

  T.num = function (n) {
    var value = Number(n) || 0;
    var fmt = intl('num', T.locale(), function () { return new Intl.NumberFormat(T.locale()); });
    return fmt ? fmt.format(value) : String(value);
  };

  function count(n, oneKey, manyKey) {
    return n === 1 ? T.t(oneKey) : T.t(manyKey, { n: T.num(n) });
  }

  T.stationsN = function (n) { return count(n, 'station1', 'stations'); };
  T.epsN = function (n) { return count(n, 'pod.ep1', 'pod.eps'); };
  T.podsN = function (n) { return count(n, 'pod.result1', 'pod.results'); };

  T.flag = function (cc) {
    var code = String(cc == null ? '' : cc).toUpperCase();
    if (!/^[A-Z]{2}$/.test(code)) return '\u{1F310}';
    return String.fromCodePoint(code.charCodeAt(0) + 127397, code.charCodeAt(1) + 127397);
  };

  function displayName(type, code) {
    var l = lang();
    var names = intl(type, l, function () { return new Intl.DisplayNames([l], { type: type }); });
    try { return names ? names.of(code) : ''; } catch (e) { return ''; }
  }

  T.countryName = function (cc, fallback) {
    var code = String(cc == null ? '' : cc).toUpperCase();
    var name = code ? displayName('region', code) : '';
    if (name && name !== code) return name;
    return fallback || code;
  };

  // The names a user may type for a country whatever the interface speaks: Dutch, English
  // and the country's own, by the most likely language of the region ("Deutschland").
  T.countryNames = function (cc) {
    var code = String(cc == null ? '' : cc).toUpperCase();
    if (!/^[A-Z]{2}$/.test(code)) return [];
    var own = intl('own', code, function () { return new Intl.Locale('und-' + code).maximize().language; });
    var out = [];
    ['nl', 'en', own].forEach(function (l) {
      if (!l) return;
      var names = intl('region', l, function () { return new Intl.DisplayNames([l], { type: 'region' }); });
      var name = '';
      try { name = names ? names.of(code) : ''; } catch (e) { /* not a region this service knows */ }
      if (name && name !== code && out.indexOf(name) < 0) out.push(name);
    });
    return out;
  };

  // Names as searches compare them: lower case, accents dropped, and every run of other
  // characters one space, so "Côte d’Ivoire" and "cote d'ivoire" are the same words.
  T.fold = function (s) {
    return String(s == null ? '' : s).toLowerCase().normalize('NFD').replace(/[\u0300-\u036f]/g, '')
      .replace(/[^a-z0-9]+/g, ' ').trim();
  };

  function capital(s) {
    var text = String(s == null ? '' : s);
    return text.charAt(0).toUpperCase() + text.slice(1);
  }

  T.languageName = function (name, code) {
    if (code) {
      var c = String(code).split(',')[0].trim();
      var shown = c ? displayName('language', c) : '';
      if (shown && shown.toLowerCase() !== c.toLowerCase()) return capital(shown);
    }
    return capital(name);
  };

  var ENTITIES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', '\'': '&#39;' };
  T.esc = function (s) {
    if (s == null) return '';
    return String(s).replace(/[&<>"']/g, function (c) { return ENTITIES[c]; });
  };

  // Built markup: a template puts it in as it is.
  function Markup(s) { this.s = s; }
  Markup.prototype.toString = function () { return this.s; };

  function piece(v) {
    if (v instanceof Markup) return v.s;
    if (Array.isArray(v)) return v.map(piece).join('');
    return v == null || v === false ? '' : T.esc(v);
  }

  // The one way to build markup: T.html`<b>${name}</b>` escapes every value but built markup,
  // joins arrays, leaves out null, undefined and false, and drops each line break with the
  // indentation after it.
  T.html = function (parts) {
    var out = '';
    for (var i = 0; i < parts.length; i++) out += (i ? piece(arguments[i]) : '') + parts[i].replace(/\n\s*/g, '');
    return new Markup(out);
  };

  // Trusted markup that no template built: icon drawings, the logo, tag and attribute names.
  T.raw = function (s) { return new Markup(s == null ? '' : String(s)); };

  // The one gate for outside addresses on their way to an image, the media element, a link
  // that opens outside or the opener: http or https with a host, or nothing. Whitespace and
  // control characters are refused too, so an address can never split a space-separated
  // list attribute or hide a second scheme behind a line break.
  T.safeUrl = function (u) {
    var text = typeof u === 'string' ? u.trim() : '';
    if (!/^https?:\/\/[^\s\u0000-\u001f\u007f]+$/i.test(text)) return '';
    try { return new URL(text).hostname ? text : ''; } catch (e) { return ''; }
  };

  T.place = function (s) {
    var parts = [];
    var state = s.state || '';
    var country = s.country || '';
    if (state && state.toLowerCase() !== country.toLowerCase()) parts.push(state);
    if (s.cc) parts.push(T.countryName(s.cc, country) + ' ' + T.flag(s.cc));
    else if (country) parts.push(country);
    return parts.join(' · ');
  };

  // A missing key comes back from T.t as the key itself; that is how a missing label shows.
  function label(key) {
    var text = T.t(key);
    return text === key ? '' : text;
  }

  // Directory tags are free text in many languages and spellings; the common genres among
  // them have a label of their own. Compared folded and without spaces: "Hip-Hop" is hiphop.
  var TAG_KEYS = (function (aliases) {
    var map = Object.create(null);
    Object.keys(aliases).forEach(function (key) {
      aliases[key].split(' ').forEach(function (tag) { map[tag] = key; });
    });
    return map;
  })({
    'g.pop': 'pop popmusic', 'g.news': 'news nieuws nachrichten noticias nouvelles notizie',
    'g.rock': 'rock', 'g.dance': 'dance', 'g.jazz': 'jazz',
    'g.classical': 'classical classicalmusic klassiek klassik klassisk classique clasica classica',
    'g.hits': 'hits', 'g.talk': 'talk talkradio praat', 'g.sports': 'sports sport deportes sportradio',
    'g.oldies': 'oldies', 'g.hiphop': 'hiphop', 'g.country': 'country', 'g.ambient': 'ambient',
    'g.christian': 'christian christianmusic christelijk christlich cristiana',
    'tag.electronic': 'electronic electronica elektronisch elektronische electro', 'tag.house': 'house',
    'tag.soul': 'soul', 'tag.reggae': 'reggae', 'tag.latin': 'latin latina latinmusic', 'tag.metal': 'metal heavymetal',
    'tag.blues': 'blues', 'tag.chillout': 'chillout chill', 'tag.indie': 'indie', 'tag.alternative': 'alternative alternatief',
    'tag.folk': 'folk', 'tag.world': 'world worldmusic wereldmuziek', 'tag.top40': 'top40',
    'tag.s60': '60s 60er', 'tag.s70': '70s 70er', 'tag.s80': '80s 80er', 'tag.s90': '90s 90er',
    'tag.rnb': 'rnb rb', 'tag.music': 'music muziek musik musica musique', 'tag.newsTalk': 'newstalk newsandtalk',
    'tag.culture': 'culture cultuur kultur cultura', 'tag.religious': 'religious religion religie',
    'tag.kids': 'kids children kinderen', 'tag.local': 'local lokaal', 'tag.regional': 'regional regionaal',
    'tag.public': 'public publicradio', 'tag.college': 'college collegeradio university studentradio',
    'tag.community': 'community communityradio', 'tag.variety': 'variety', 'tag.comedy': 'comedy',
    'tag.politics': 'politics politiek'
  });

  T.genreLabel = function (tag) {
    var key = TAG_KEYS[T.fold(tag).replace(/ /g, '')];
    return (key && label(key)) || capital(tag);
  };

  T.podGenre = function (id) {
    return label('pg.' + id);
  };

  T.tagsLine = function (s, n) {
    return (s.tags || []).slice(0, n == null ? 3 : n).map(T.genreLabel).join(', ');
  };

  function two(n) {
    return (n < 10 ? '0' : '') + n;
  }

  T.clock = function (sec) {
    var s = Math.floor(Number(sec));
    if (!(s > 0)) s = 0;
    var h = Math.floor(s / 3600);
    var m = Math.floor((s % 3600) / 60);
    var x = s % 60;
    return h > 0 ? h + ':' + two(m) + ':' + two(x) : m + ':' + two(x);
  };

  T.dur = function (sec) {
    var s = Math.round(Number(sec));
    if (!(s > 0)) return '';
    var h = Math.floor(s / 3600);
    var m = Math.round((s - h * 3600) / 60);
    if (m === 60) { h += 1; m = 0; }
    if (!h) return Math.max(1, m) + ' min';
    return h + ' ' + (lang() === 'nl' ? 'u' : 'h') + (m ? ' ' + m + ' min' : '');
  };

  T.date = function (iso) {
    if (!iso) return '';
    var d = new Date(iso);
    if (isNaN(d.getTime())) return '';
    var withYear = d.getFullYear() !== new Date().getFullYear();
    var loc = T.locale();
    var fmt = intl(withYear ? 'dateY' : 'date', loc, function () {
      var opts = { day: 'numeric', month: 'short' };
      if (withYear) opts.year = 'numeric';
      return new Intl.DateTimeFormat(loc, opts);
    });
    try { return fmt.format(d); } catch (e) { return d.toDateString(); }
  };

  /* Station art. A tile is a gradient with the monogram; the best logo fades in over it once
     loaded. Each station's logo sources are tried in order and judged by their pixel size. */

  T.PALETTE = [
    ['#FF5A1F', '#FFB020'],
    ['#7C3AED', '#DB2777'],
    ['#0EA5E9', '#22D3EE'],
    ['#10B981', '#84CC16'],
    ['#F43F5E', '#FB923C'],
    ['#6366F1', '#06B6D4'],
    ['#EAB308', '#F97316'],
    ['#14B8A6', '#3B82F6']
  ];

  var GOOD_PX = 96;
  var DUCK_MIN_PX = 48;
  var TINY_PX = 8;
  var LARGE_SIDE = 160;
  var DARK = '#16161a';
  var LIGHT = '#ffffff';
  var TABLE_WAIT = 1500;
  var TABLE_RETRY = 10 * 60 * 1000;
  var TABLE_LIFE = 6 * 60 * 60 * 1000;
  var EMPTY_TABLE_LIFE = 24 * 60 * 60 * 1000;
  var STOP_WORDS = ['radio', 'fm', 'online', 'live', 'the', 'de', 'het'];

  var tables = Object.create(null);    // file -> icon table in memory
  var pending = Object.create(null);   // file -> promise of the load under way
  var retryAt = Object.create(null);   // file -> time before which a failed file counts as settled
  var failed = Object.create(null);    // address -> true
  var small = Object.create(null);     // address -> largest side of a loaded logo under GOOD_PX
  var chosen = Object.create(null);    // station id -> accepted address
  var looks = Object.create(null);     // address -> background colour
  var probing = Object.create(null);   // address -> true while its look is being judged
  var drawn = Object.create(null);     // station id -> Station last drawn

  T.hash = function (s) {
    var text = String(s == null ? '' : s);
    var h = 0;
    for (var i = 0; i < text.length; i++) h = (Math.imul(h, 31) + text.charCodeAt(i)) | 0;
    return Math.abs(h);
  };

  T.pal = function (name) {
    return T.PALETTE[T.hash(String(name == null ? '' : name).toLowerCase()) % T.PALETTE.length];
  };

  T.monogram = function (name) {
    var words = String(name == null ? '?' : name).replace(/[^\p{L}\p{N}\s]/gu, ' ').trim().split(/\s+/)
      .filter(Boolean).map(function (w) { return Array.from(w); });
    if (!words.length) return '?';
    var pick = words.length > 1 && /^\p{L}/u.test(words[1][0]) ? words[0][0] + words[1][0] : words[0].slice(0, 2).join('');
    return pick.toUpperCase();
  };

  // The page's one way to an outside picture: the app origin fetches it, keeps it on disk
  // and hands it over as its own, so no outside host sees the page and every pixel is
  // readable. Everything else that shows an outside picture passes through here.
  T.logoUrl = function (u) {
    var safe = T.safeUrl(u);
    return safe && 'img?u=' + encodeURIComponent(safe);
  };

  T.iconKey = function (name) {
    var words = String(name == null ? '' : name).normalize('NFKD').replace(/\p{M}/gu, '').toLowerCase()
      .replace(/[^\p{L}\p{N}]+/gu, ' ').trim().split(' ').filter(Boolean);
    var kept = words.filter(function (w) { return STOP_WORDS.indexOf(w) < 0; });
    return (kept.length ? kept : words).join('');
  };

  function tableFiles(s) {
    var cc = String((s && s.cc) || '').toUpperCase();
    return /^[A-Z]{2}$/.test(cc) ? [cc, '_world'] : ['_world'];
  }

  function isSettled(file) {
    return tables[file] !== undefined || (retryAt[file] || 0) > Date.now();
  }

  // Stored copies go through the store's guarded access; without it tables live in memory only.
  function storedTable(file) {
    var kept = T.store ? T.store.read(T.store.keys.icons + file, null) : null;
    return kept && typeof kept === 'object' && kept.v && typeof kept.v === 'object' ? kept : null;
  }

  function storeTable(file, table) {
    var life = table.u || table.n ? TABLE_LIFE : EMPTY_TABLE_LIFE;
    if (T.store) T.store.write(T.store.keys.icons + file, { e: Date.now() + life, v: table });
  }

  function fetchTable(file) {
    return window.fetch(window.KAVO.domain + '/assets/data/icons/' + file + '.json').then(function (res) {
      if (res.status === 404) return {};
      if (res.status < 200 || res.status > 299) throw new Error('icon table ' + file + ': ' + res.status);
      return res.json().then(function (body) {
        return body && typeof body === 'object' && !Array.isArray(body) ? body : {};
      });
    });
  }

  // Resolves once the file is settled; it never rejects, because a missing table only
  // means the tile falls through to the favicon sources.
  function loadTable(file) {
    if (isSettled(file)) return Promise.resolve();
    if (pending[file]) return pending[file];
    var kept = storedTable(file);
    if (kept && kept.e > Date.now()) {
      tables[file] = kept.v;
      return Promise.resolve();
    }
    var load;
    try { load = fetchTable(file); } catch (e) { load = Promise.reject(e); }
    pending[file] = load.then(function (table) {
      tables[file] = table;
      storeTable(file, table);
    }, function () {
      if (kept) tables[file] = kept.v;
      else retryAt[file] = Date.now() + TABLE_RETRY;
    }).then(function () {
      delete pending[file];
      upgradeTiles(file);
    });
    return pending[file];
  }


  function secureAddress(u) {
    var safe = T.safeUrl(u);
    return /^https:/i.test(safe) ? safe : '';
  }

  T.iconFor = function (s) {
    var key = null;
    var files = tableFiles(s);
    for (var i = 0; i < files.length; i++) {
      var table = tables[files[i]];
      if (!table) continue;
      var found = T.own(table.u, s.id);
      if (found == null && table.n) {
        if (key === null) key = T.iconKey(s.name);
        found = key ? T.own(table.n, key) : undefined;
      }
      found = secureAddress(found);
      if (found) return found;
    }
    return '';
  };

  T.iconsReady = function (arr) {
    var files = [];
    (arr || []).forEach(function (s) {
      tableFiles(s).forEach(function (f) { if (files.indexOf(f) < 0) files.push(f); });
    });
    if (!files.length || files.length > 4) return Promise.resolve(arr);
    return new Promise(function (resolve) {
      var timer = setTimeout(function () { resolve(arr); }, TABLE_WAIT);
      Promise.all(files.map(loadTable)).then(function () {
        clearTimeout(timer);
        resolve(arr);
      });
    });
  };

  T.logoHost = function (hp) {
    var text = String(hp == null ? '' : hp).trim();
    if (!text) return '';
    if (!/^[a-z][a-z0-9+.-]*:\/\//i.test(text)) text = 'http://' + text;
    var host;
    try { host = new URL(text).hostname.toLowerCase(); } catch (e) { return ''; }
    return /^[a-z0-9-]+(\.[a-z0-9-]+)+$/.test(host) ? host : '';
  };

  function googleBase() { return window.KAVO.services.faviconGoogle + '/s2/favicons'; }
  function duckBase() { return window.KAVO.services.faviconDuck + '/ip3/'; }

  T.logoCandidates = function (s) {
    var host = T.logoHost(s.homepage);
    var list = [
      T.iconFor(s),
      host ? googleBase() + '?domain=' + encodeURIComponent(host) + '&sz=256' : '',
      s.favicon,
      host ? 'https://' + host + '/apple-touch-icon.png' : '',
      host ? duckBase() + host + '.ico' : ''
    ].map(T.logoUrl);
    return list.filter(function (u, i) { return u && !failed[u] && list.indexOf(u) === i; });
  };

  T.logoBest = function (s) {
    if (chosen[s.id]) return chosen[s.id];
    var best = T.logoCandidates(s).filter(function (u) { return !small[u]; })[0];
    return best || '';
  };

  // The largest small logo among the candidates; the earlier one wins on equal size.
  function lastResort(cands) {
    var best = '';
    cands.forEach(function (u) {
      if (small[u] && !failed[u] && (!best || small[u] > small[best])) best = u;
    });
    return best;
  }

  // The tile: the palette behind, the initials, the logo over them and the equaliser.
  function artTile(cls, name, marks, logo) {
    var pair = T.pal(name);
    return T.html`<span class="${cls}" style="--a:${pair[0]};--b:${pair[1]}" aria-hidden="true"${marks}><span class="mono">${
      T.monogram(name)}</span>${logo}${T.ui.eq()}</span>`;
  }

  function logoImg(src, marks) {
    return T.html`<span class="lt"><img class="logo" src="${src}"${marks} alt="" loading="lazy" decoding="async" referrerpolicy="no-referrer">
      </span>`;
  }

  T.art = function (s, cls) {
    var hasId = s.id != null && s.id !== '';
    if (hasId) {
      tableFiles(s).forEach(function (f) { if (!isSettled(f)) loadTable(f); });
      drawn[s.id] = s;
    }
    var cands = T.logoCandidates(s);
    var pick = hasId && chosen[s.id] && !failed[chosen[s.id]] ? chosen[s.id] : '';
    var tiny = lastResort(cands);
    var list = pick ? [pick] : cands.filter(function (u) { return !small[u]; });
    var first = list[0] || tiny;
    var last = tiny && tiny !== first ? T.html` data-tiny="${tiny}"` : tiny && T.html` data-final="1"`;
    var logo = first && logoImg(first, T.html` data-lk="${hasId ? s.id : ''}" data-cur="${first}" data-alt="${list.slice(1).join(' ')}"${last}`);
    return artTile('art' + (cls ? ' ' + cls : ''), s.name, hasId && T.html` data-st="${s.id}" data-cls="${cls || ''}"`, logo);
  };

  T.podArt = function (p, cls) {
    var name = p.name || p.pname || p.title;
    var art = T.logoUrl(p.art);
    return artTile('art pod' + (cls ? ' ' + cls : ''), name, '', art && logoImg(art, ''));
  };

  // A table that settles after tiles were drawn may give some of them a better logo:
  // redraw exactly those tiles.
  function upgradeTiles(file) {
    var tiles = document.querySelectorAll('[data-st]');
    Array.prototype.forEach.call(tiles, function (tile) {
      var s = drawn[tile.getAttribute('data-st')];
      if (!s || tableFiles(s).indexOf(file) < 0) return;
      var icon = T.logoUrl(T.iconFor(s));
      var img = tile.querySelector('img.logo');
      if (!icon || failed[icon] || chosen[s.id] === icon || (img && img.getAttribute('data-cur') === icon)) return;
      delete chosen[s.id];
      tile.outerHTML = String(T.art(s, tile.getAttribute('data-cls') || ''));
    });
  }

  /* Judging loaded logos. Image load and error events do not bubble, so one capture-phase
     listener per type sees every tile's image. */

  function minSmallPx(u) {
    if (u.indexOf(T.logoUrl(googleBase())) === 0) return GOOD_PX;
    if (u.indexOf(T.logoUrl(duckBase())) === 0) return DUCK_MIN_PX;
    return TINY_PX;
  }

  function loadAddress(img, u) {
    img.setAttribute('data-cur', u);
    img.setAttribute('src', u);
  }

  function dropLayer(img) {
    var tile = img.closest('.art');
    var layer = img.closest('.lt');
    if (layer) layer.remove();
    if (tile) tile.classList.remove('has-logo');
  }

  function untried(img) {
    return (img.getAttribute('data-alt') || '').split(' ').filter(function (u) { return u && !failed[u]; });
  }

  function moveOn(img) {
    var rest = untried(img);
    var tiny = img.getAttribute('data-tiny');
    if (rest.length) {
      img.setAttribute('data-alt', rest.slice(1).join(' '));
      loadAddress(img, rest[0]);
    } else if (tiny && !failed[tiny]) {
      img.removeAttribute('data-tiny');
      img.setAttribute('data-final', '1');
      loadAddress(img, tiny);
    } else {
      dropLayer(img);
    }
  }

  function accept(img, id, u) {
    if (id) chosen[id] = u;
    applyLook(img, u);
    var tile = img.closest('.art');
    if (tile) tile.classList.add('has-logo');
  }

  function stationLogoLoaded(img) {
    var id = img.getAttribute('data-lk');
    var u = img.getAttribute('data-cur');
    var px = Math.max(img.naturalWidth, img.naturalHeight);
    if ((id && chosen[id] === u && px >= TINY_PX) || img.hasAttribute('data-final')) {
      if (img.naturalWidth >= TINY_PX) return accept(img, id, u);
      failed[u] = true;
      if (chosen[id] === u) delete chosen[id];
      return dropLayer(img);
    }
    if (px >= GOOD_PX) return accept(img, id, u);
    if (px < minSmallPx(u)) {
      failed[u] = true;
      return moveOn(img);
    }
    small[u] = px;
    var tiny = img.getAttribute('data-tiny');
    var best = tiny && !failed[tiny] && small[tiny] >= px ? tiny : u;
    if (best === u && !untried(img).length) {
      img.setAttribute('data-final', '1');
      img.removeAttribute('data-tiny');
      return accept(img, id, u);
    }
    img.setAttribute('data-tiny', best);
    moveOn(img);
  }

  function onLoad(e) {
    var img = e.target;
    if (!img.classList || !img.classList.contains('logo')) return;
    if (img.hasAttribute('data-lk')) return stationLogoLoaded(img);
    if (img.naturalWidth < TINY_PX) return dropLayer(img);
    var tile = img.closest('.art');
    if (tile) tile.classList.add('has-logo');
  }

  function onError(e) {
    var img = e.target;
    if (!img.classList || !img.classList.contains('logo')) return;
    if (!img.hasAttribute('data-lk')) return dropLayer(img);
    failed[img.getAttribute('data-cur')] = true;
    moveOn(img);
  }

  /* The look: a plain background for the logo layer, judged from the logo's own pixels. */

  function applyLook(img, u) {
    var layer = img.closest('.lt');
    var tile = img.closest('.art');
    if (!layer) return;
    var w = img.naturalWidth;
    var h = img.naturalHeight;
    var r = window.devicePixelRatio || 1;
    var tilePx = tile ? tile.getBoundingClientRect().width * r : 0;
    var minSide = Math.min(w, h);
    var large = minSide >= LARGE_SIDE || (tilePx > 0 && minSide >= 0.75 * tilePx);
    layer.classList.toggle('sm', !large);
    var size = large ? '' : 'min(62%, ' + Math.max(1, Math.round(Math.max(w, h) * 2 / r)) + 'px)';
    img.style.width = size;
    img.style.height = size;
    layer.style.background = looks[u] || LIGHT;
    if (!looks[u]) probeLook(u);
  }

  function hex(v) {
    var n = Math.min(255, Math.max(0, Math.round(v * 255)));
    return (n < 16 ? '0' : '') + n.toString(16);
  }

  // data: 24 x 24 RGBA bytes.
  function lookOf(data) {
    var side = 24;
    var border = 0, opaque = 0, red = 0, green = 0, blue = 0, solid = 0, light = 0;
    for (var y = 0; y < side; y++) {
      for (var x = 0; x < side; x++) {
        var i = (y * side + x) * 4;
        var R = data[i] / 255, G = data[i + 1] / 255, B = data[i + 2] / 255, A = data[i + 3] / 255;
        if (x === 0 || y === 0 || x === side - 1 || y === side - 1) {
          border++;
          if (A >= 0.9) { opaque++; red += R; green += G; blue += B; }
        }
        if (A >= 0.5) {
          solid++;
          var lum = 0.2126 * R + 0.7152 * G + 0.0722 * B;
          if (lum > 0.78 && Math.max(R, G, B) - Math.min(R, G, B) < 0.2) light++;
        }
      }
    }
    if (opaque >= 0.75 * border) return '#' + hex(red / opaque) + hex(green / opaque) + hex(blue / opaque);
    return solid && light > 0.6 * solid ? DARK : LIGHT;
  }

  function readLook(probe) {
    try {
      var canvas = document.createElement('canvas');
      canvas.width = 24;
      canvas.height = 24;
      var ctx = canvas.getContext('2d');
      ctx.imageSmoothingEnabled = true;
      ctx.drawImage(probe, 0, 0, 24, 24);
      return lookOf(ctx.getImageData(0, 0, 24, 24).data);
    } catch (e) {
      return LIGHT; // a picture the canvas cannot read
    }
  }

  function probeLook(u) {
    if (probing[u]) return;
    probing[u] = true;
    var probe = new Image();
    probe.referrerPolicy = 'no-referrer';
    probe.decoding = 'async';
    probe.onload = function () { settleLook(u, readLook(probe)); };
    probe.onerror = function () { settleLook(u, LIGHT); };
    probe.src = u;
  }

  function settleLook(u, colour) {
    delete probing[u];
    looks[u] = colour;
    Array.prototype.forEach.call(document.querySelectorAll('img.logo[data-lk]'), function (img) {
      var layer = img.closest('.lt');
      if (layer && img.getAttribute('data-cur') === u) layer.style.background = colour;
    });
  }

  document.addEventListener('load', onLoad, true);
  document.addEventListener('error', onError, true);
})();
